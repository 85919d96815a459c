/*
 * Builds and updates the score header of one side of the game: a progress bar, a score label and
 * three bomb icons. make creates the view inside its shared pointer and only then calls build to
 * add the subviews. The icons go into singleBoomArray_ or doubleBoomArray_ by play type, so one of
 * the two arrays stays empty. boom lights an icon at once, while score, setProgress and restart
 * queue their changes on the main queue holding only weak pointers, so a header destroyed before
 * the queue runs is left untouched.
 */
#include "redenvelope/JGPCountView.h"

#include <numbers>

#include "kit/foundation/runloop.h"
#include "kit/graphics/image.h"
#include "kit/ui/layer_transform.h"
#include "kit/ui/screen.h"

namespace {

// Side 0 picks the single side's images and array; every other value picks the double side's.
constexpr int kSingleSide = 0;
// The bar's frame height, both at build and in changeFrame.
constexpr double kBarHeight = 20;

double screenWidth() {
    return kit::Screen::main().bounds().width();
}

// The bar draws its track at the top of its bounds, kit::ProgressView::kBarHeight high. The game
// thickens it with a scale transform; scaling about the middle of the drawn track keeps the
// thick bar where the thin one was drawn.
void anchorOnTrack(kit::ProgressView& bar) {
    const kit::Rect frame = bar.frame();
    bar.layer()->setAnchorPoint(
        {0.5, frame.height() > 0 ? kit::ProgressView::kBarHeight / 2 / frame.height() : 0.5});
    // The saved frame is applied again because moving the anchor point shifts where the layer
    // sits.
    bar.setFrame(frame);
}

}  // namespace

std::shared_ptr<JGPCountView> JGPCountView::make(const kit::Rect& frame, int playType) {
    auto header = kit::make<JGPCountView>(frame);
    header->build(playType);
    return header;
}

JGPCountView::JGPCountView(kit::MakeKey key, const kit::Rect& frame) : kit::View(key, frame) {}

void JGPCountView::build(int playType) {
    // The bar spans the main screen's full width, not the header's frame.
    progressView_ = kit::ProgressView::make({0, 0, screenWidth(), kBarHeight});
    anchorOnTrack(*progressView_);
    progressView_->setProgress(0);
    addSubview(progressView_);

    gameScore_ = kit::Label::make();
    gameScore_->setText("0/100");
    gameScore_->setBackgroundColor(kit::Color::clear());
    gameScore_->setFont(kit::Font::systemFont(16));
    gameScore_->setTextColor(kit::Color::white());
    addSubview(gameScore_);

    for (int i = 0; i < kBoomCount; ++i) {
        // With i = 0, 1 and 2 the icons sit at x 50, 70 and 90, each 20 wide, at y 23.
        auto icon = kit::ImageView::make(kit::Rect(50 + 20.0 * i, 23, 20, 20));
        icon->setImage(kit::Image::named(unlitImageName(playType)));
        if (playType == kSingleSide) {
            singleBoomArray_.push_back(icon);
        } else {
            // A rotation by pi turns the double side's icons by half a turn.
            icon->setLayerTransform(kit::LayerTransform::makeRotation(std::numbers::pi));
            doubleBoomArray_.push_back(icon);
        }
        // The tag equals count - 1 as boom reads it.
        icon->setTag(i);
        addSubview(icon);
    }
}

JGPCountView::~JGPCountView() = default;

const char* JGPCountView::unlitImageName(int side) {
    return side == kSingleSide ? "bomb_white_2" : "bomb_black_2";
}

const char* JGPCountView::litImageName(int side) {
    return side == kSingleSide ? "bomb_white_1" : "bomb_black_1";
}

void JGPCountView::changeFrame(int type) {
    gameScore_->setFrame({0, 20, 80, 26});
    // Only type 1 moves the bar down to y 6; any other type places just the label.
    if (type == 1) progressView_->setFrame({0, 6, screenWidth(), kBarHeight});
}

void JGPCountView::score(const std::string& score) {
    std::weak_ptr<kit::Label> label = gameScore_;
    // The text is built now, so the queued block carries its own copy.
    const std::string text = score + "/100";
    kit::dispatch::main().async([label, text] {
        if (auto target = label.lock()) target->setText(text);
    });
}

void JGPCountView::setProgress(float progress) {
    std::weak_ptr<kit::ProgressView> bar = progressView_;
    kit::dispatch::main().async([bar, progress] {
        if (auto target = bar.lock()) target->setProgress(progress, true);
    });
}

void JGPCountView::boom(int side, long count) {
    const auto& icons = side == kSingleSide ? singleBoomArray_ : doubleBoomArray_;
    // Example: count 2 lights icons[1], the one at x 70; for the side this header has no icons
    // for, the size is 0 and every count returns here.
    if (count < 1 || count > static_cast<long>(icons.size())) return;
    const kit::ImageViewPtr& icon = icons[static_cast<size_t>(count - 1)];
    icon->setImage(kit::Image::named(litImageName(side)));
    boomImageView_ = icon;
}

void JGPCountView::restart() {
    // Weak copies are taken now, so icons removed before the block runs are skipped.
    std::vector<std::weak_ptr<kit::ImageView>> singles(singleBoomArray_.begin(),
                                                       singleBoomArray_.end());
    std::vector<std::weak_ptr<kit::ImageView>> doubles(doubleBoomArray_.begin(),
                                                       doubleBoomArray_.end());
    kit::dispatch::main().async([singles, doubles] {
        for (const auto& icon : singles) {
            if (auto target = icon.lock()) target->setImage(kit::Image::named(unlitImageName(0)));
        }
        for (const auto& icon : doubles) {
            if (auto target = icon.lock()) target->setImage(kit::Image::named(unlitImageName(1)));
        }
    });
    // This runs before the queued icon reset, so the bar empties first.
    progressView_->setProgress(0, false);
}
