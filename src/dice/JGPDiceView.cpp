#include "dice/JGPDiceView.h"

#include <algorithm>

#include "kit/graphics/image.h"
#include "kit/ui/image_view.h"
#include "kit/ui/screen.h"

namespace {

// One coordinate of a face's origin: a fraction of the view's side plus points.
struct Offset {
    double fraction;
    double points;
    double at(double side) const { return side * fraction + points; }
};

struct Place {
    Offset x, y;
};

struct Pattern {
    double side;
    Place places[JGPDiceView::kMaxDice];
};

constexpr double kThird = 1.0 / 3, kHalf = 0.5, kTwoThirds = 2.0 / 3;

// Per count (1 to 6): the compact pattern, then the regular one.
const Pattern kPatterns[JGPDiceView::kMaxDice][2] = {
    {{60, {{{kHalf, -30}, {kHalf, -30}}}}, {80, {{{kHalf, -40}, {kHalf, -40}}}}},
    {{50, {{{kHalf, -55}, {kHalf, -25}}, {{kHalf, 5}, {kHalf, -25}}}},
     {70, {{{kHalf, -75}, {kHalf, -35}}, {{kHalf, 5}, {kHalf, -35}}}}},
    {{40,
      {{{kThird, -37.5}, {kHalf, -22.5}},
       {{kHalf, -20}, {kHalf, -22.5}},
       {{kTwoThirds, -2.5}, {kHalf, -22.5}}}},
     {60,
      {{{kThird, -52.5}, {kHalf, -30}},
       {{kHalf, -30}, {kHalf, -30}},
       {{kTwoThirds, -7.5}, {kHalf, -30}}}}},
    {{50,
      {{{kHalf, -52.5}, {kHalf, -52.5}},
       {{kHalf, 2.5}, {kHalf, -52.5}},
       {{kHalf, -52.5}, {kHalf, 2.5}},
       {{kHalf, 2.5}, {kHalf, 2.5}}}},
     {65,
      {{{kHalf, -67.5}, {kHalf, -67.5}},
       {{kHalf, 2.5}, {kHalf, -67.5}},
       {{kHalf, -67.5}, {kHalf, 2.5}},
       {{kHalf, 2.5}, {kHalf, 2.5}}}}},
    {{45,
      {{{kThird, -37.5}, {kHalf, -47.5}},
       {{kHalf, -22.5}, {kHalf, -47.5}},
       {{kTwoThirds, -7.5}, {kHalf, -47.5}},
       {{kHalf, -47.5}, {kHalf, 2.5}},
       {{kHalf, 2.5}, {kHalf, 2.5}}}},
     {55,
      {{{kThird, -47.5}, {kHalf, -57.5}},
       {{kHalf, -27.5}, {kHalf, -57.5}},
       {{kTwoThirds, -7.5}, {kHalf, -57.5}},
       {{kHalf, -57.5}, {kHalf, 2.5}},
       {{kHalf, 2.5}, {kHalf, 2.5}}}}},
    {{45,
      {{{kThird, -42.5}, {kHalf, -47.5}},
       {{kHalf, -22.5}, {kHalf, -47.5}},
       {{kTwoThirds, -2.5}, {kHalf, -47.5}},
       {{kThird, -42.5}, {kHalf, 2.5}},
       {{kHalf, -22.5}, {kHalf, 2.5}},
       {{kTwoThirds, -2.5}, {kHalf, 2.5}}}},
     {55,
      {{{kThird, -47.5}, {kHalf, -57.5}},
       {{kHalf, -27.5}, {kHalf, -57.5}},
       {{kTwoThirds, -7.5}, {kHalf, -57.5}},
       {{kThird, -47.5}, {kHalf, 5}},
       {{kHalf, -27.5}, {kHalf, 5}},
       {{kTwoThirds, -7.5}, {kHalf, 5}}}}},
};

}  // namespace

bool JGPDiceView::isCompactScreen() {
    const double height = kit::Screen::main().bounds().height();
    return height == 480 || height == 568;
}

kit::Rect JGPDiceView::faceFrame(size_t count, size_t index, kit::Size size, bool compact) {
    if (count < 1 || count > kMaxDice || index >= count) return {};
    const Pattern& pattern = kPatterns[count - 1][compact ? 0 : 1];
    const Place& place = pattern.places[index];
    return {place.x.at(size.width), place.y.at(size.height), pattern.side, pattern.side};
}

void JGPDiceView::diceView(const std::vector<std::shared_ptr<JGPDice>>& dice) {
    removeAllSubviews();
    const kit::Size size = bounds().size;
    auto floor = kit::ImageView::make({{0, 0}, size});
    floor->setImage(kit::Image::named(kFloorImage));
    addSubview(floor);

    const size_t count = std::min(dice.size(), kMaxDice);
    const bool compact = isCompactScreen();
    for (size_t i = 0; i < count; ++i) {
        auto face = kit::ImageView::make(faceFrame(count, i, size, compact));
        if (dice[i]) face->setImage(kit::Image::named("touzi_big_" + dice[i]->description()));
        addSubview(face);
    }
}
