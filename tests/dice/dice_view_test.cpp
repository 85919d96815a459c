// Die-face layout: the pattern per dice count on compact and regular screens, list order, a fresh
// layout per throw; and every picture the dice cup and its panel name.
#include <gtest/gtest.h>

#include "dice/JGPDiceView.h"
#include "dice_fixture.h"
#include "kit/graphics/image.h"
#include "kit/ui/image_view.h"

namespace {

using kit::Rect;

std::vector<std::shared_ptr<JGPDice>> dice(std::vector<int64_t> points) {
    std::vector<std::shared_ptr<JGPDice>> list;
    for (int64_t p : points) list.push_back(std::make_shared<JGPDice>(p));
    return list;
}

kit::ImageViewPtr face(const JGPDiceView& view, size_t index) {
    return std::dynamic_pointer_cast<kit::ImageView>(view.subviews().at(index + 1));
}

class DiceViewTest : public dicetest::DiceFixture {};

// The view is the cup's width less 14 points: the cup is the screen's width less 130 points on a
// screen 480 points tall, less 100 on every other.
double viewSide(kit::Size screen) {
    return screen.width - (screen.height == 480 ? 130 : 100) - 14;
}

TEST_F(DiceViewTest, FacesSitInThePatternOfTheirCountAndScreenClass) {
    struct Case {
        kit::Size screen;
        size_t count;
        size_t die;  // 0-based
        // The frame for a view of side s.
        Rect (*frame)(double s);
    };
    const Case cases[] = {
        {{320, 480}, 1, 0, [](double s) { return Rect(s / 2 - 30, s / 2 - 30, 60, 60); }},
        {{375, 667}, 1, 0, [](double s) { return Rect(s / 2 - 40, s / 2 - 40, 80, 80); }},
        {{320, 568}, 2, 1, [](double s) { return Rect(s / 2 + 5, s / 2 - 25, 50, 50); }},
        {{375, 667}, 2, 0, [](double s) { return Rect(s / 2 - 75, s / 2 - 35, 70, 70); }},
        {{320, 480}, 3, 0, [](double s) { return Rect(s / 3 - 37.5, s / 2 - 22.5, 40, 40); }},
        {{414, 736}, 3, 2, [](double s) { return Rect(2 * s / 3 - 7.5, s / 2 - 30, 60, 60); }},
        {{320, 480}, 4, 3, [](double s) { return Rect(s / 2 + 2.5, s / 2 + 2.5, 50, 50); }},
        {{375, 667}, 4, 0, [](double s) { return Rect(s / 2 - 67.5, s / 2 - 67.5, 65, 65); }},
        {{320, 568}, 5, 2, [](double s) { return Rect(2 * s / 3 - 7.5, s / 2 - 47.5, 45, 45); }},
        {{375, 667}, 5, 3, [](double s) { return Rect(s / 2 - 57.5, s / 2 + 2.5, 55, 55); }},
        {{320, 480}, 6, 5, [](double s) { return Rect(2 * s / 3 - 2.5, s / 2 + 2.5, 45, 45); }},
        {{375, 667}, 6, 3, [](double s) { return Rect(s / 3 - 47.5, s / 2 + 5, 55, 55); }},
        {{768, 1024}, 6, 4, [](double s) { return Rect(s / 2 - 27.5, s / 2 + 5, 55, 55); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.screen.height << " points tall, " << k.count
                                        << " dice, die " << k.die);
        useScreen(k.screen, 2);
        const double side = viewSide(k.screen);
        auto view = JGPDiceView::make({7, 7, side, side});
        view->diceView(dice(std::vector<int64_t>(k.count, 3)));
        ASSERT_EQ(view->subviews().size(), k.count + 1);
        const Rect got = face(*view, k.die)->frame();
        const Rect want = k.frame(side);
        EXPECT_NEAR(got.x(), want.x(), 1e-9);
        EXPECT_NEAR(got.y(), want.y(), 1e-9);
        EXPECT_EQ(got.size, want.size);
        EXPECT_EQ(face(*view, k.die)->image(), kit::Image::named("touzi_big_3"));
    }
}

TEST_F(DiceViewTest, PlaceFollowsListOrderAndEachThrowStartsAfresh) {
    auto view = JGPDiceView::make({7, 7, 261, 261});
    view->diceView(dice({6, 6, 6, 6, 6, 6}));
    view->diceView(dice({2, 2, 5, 2, 2}));
    ASSERT_EQ(view->subviews().size(), 6u);  // the floor and five faces, nothing of the six
    auto floor = std::dynamic_pointer_cast<kit::ImageView>(view->subviews().front());
    ASSERT_TRUE(floor);
    EXPECT_EQ(floor->image(), kit::Image::named("bottom_bg_monkey"));
    EXPECT_EQ(floor->frame(), Rect(0, 0, 261, 261));
    EXPECT_EQ(face(*view, 2)->image(), kit::Image::named("touzi_big_5"));  // middle of the top row
    EXPECT_EQ(face(*view, 0)->image(), kit::Image::named("touzi_big_2"));

    view->diceView(dice({}));  // outside what the cup ever asks: the floor alone
    EXPECT_EQ(view->subviews().size(), 1u);
    view->diceView(dice({1, 2, 3, 4, 5, 6, 1, 2}));  // the first six
    EXPECT_EQ(view->subviews().size(), 7u);
}

TEST_F(DiceViewTest, EveryPictureOfTheCupAndThePanelResolves) {
    const char* names[] = {
        "bottom_bg_monkey", "cover",     "hand_shake",  "shaizi",          "wine_bg",
        "wine_bg_gray",     "wine_green", "wine_top",   "open_btn",        "open_press",
        "open_lock",        "refresh",    "refresh_on", "refresh_lock",    "auto_shake",
        "auto_shake_press", "touzi_big_1", "touzi_big_2", "touzi_big_3",   "touzi_big_4",
        "touzi_big_5",      "touzi_big_6"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        kit::ImagePtr image = kit::Image::named(name);
        ASSERT_TRUE(image);
        EXPECT_GT(image->size().width, 0);
    }
}

}  // namespace
