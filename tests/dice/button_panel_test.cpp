// The button panel: frames per screen, the four layouts with their pictures, tags and texts, and
// every delegate message at the touch that sends it.
#include <gtest/gtest.h>

#include "dice/JGPButtonViewController.h"
#include "dice_fixture.h"
#include "kit/graphics/color.h"
#include "kit/graphics/image.h"

namespace {

using kit::Point;
using kit::Rect;
using kit::TouchPhase;
using Events = std::vector<std::string>;
using Panel = JGPButtonViewController;

class RecordingPanelDelegate : public JGPButtonViewControllerDelegate {
  public:
    Events events;
    void longPressButtonOpen(Panel&) override { events.push_back("longPressButtonOpen"); }
    void endPressButtonOpen(Panel&) override { events.push_back("endPressButtonOpen"); }
    void lockButton(Panel&) override { events.push_back("lockButton"); }
    void shuffle(Panel&) override { events.push_back("shuffle"); }
    void longShuffle(Panel&) override { events.push_back("longShuffle"); }
    void endShuffle(Panel&) override { events.push_back("endShuffle"); }
    void resetImage(Panel&) override { events.push_back("resetImage"); }
    void cleanDiceRecordInfo(Panel&) override { events.push_back("cleanDiceRecordInfo"); }
};

// A panel on a 375 × 667 screen, placed as the game screen places it: at (0, 330), so that a
// control at panel point (x, y) is at window point (x, y + 330).
class ButtonPanelTest : public dicetest::DiceFixture {
  protected:
    static constexpr double kTop = 330;

    void SetUp() override {
        DiceFixture::SetUp();
        panel = makePanel();
    }

    std::shared_ptr<Panel> makePanel() {
        auto p = Panel::make();
        p->setDelegate(delegate);
        p->view()->setFrame({0, kTop, 375, 222});
        showInWindow(p->view());
        return p;
    }

    kit::ButtonPtr button(int tag) { return panel->buttonWithTag(tag); }
    kit::LabelPtr label(int tag) { return panel->labelWithTag(tag); }
    std::string text(int tag) { return label(tag) ? label(tag)->text() : "(none)"; }

    // Touches at the middle of a control (or at a window point).
    void down(int tag) { touch(TouchPhase::Began, middle(tag)); }
    void upInside(int tag) { touch(TouchPhase::Ended, middle(tag)); }
    void upFarOutside() { touch(TouchPhase::Ended, {187, 660}); }
    void tap(int tag) {
        down(tag);
        upInside(tag);
    }
    Point middle(int tag) {
        const Rect f = panel->view()->viewWithTag(tag)->frame();
        return {f.midX(), f.midY() + kTop};
    }
    bool locked(int tag) { return Panel::isLocked(*button(tag)); }

    std::shared_ptr<RecordingPanelDelegate> delegate = std::make_shared<RecordingPanelDelegate>();
    std::shared_ptr<Panel> panel;
};

TEST_F(ButtonPanelTest, LoadingTheViewShufflesOnceAndSizesTheControlsForTheScreen) {
    EXPECT_EQ(delegate->events, Events{"shuffle"});
    EXPECT_TRUE(panel->view()->subviews().empty());
    EXPECT_FALSE(panel->scrapOpenAndOneKeyShuffle());
    EXPECT_EQ(panel->openButtonSize(), Rect(31.25, 30, 125, 125));
    EXPECT_EQ(panel->shuffleButtonSize(), Rect(218.75, 30, 125, 125));
    EXPECT_EQ(panel->openLableSize(), Rect(31.25, 157, 125, 29));
    EXPECT_EQ(panel->shuffleLabelSize(), Rect(218.75, 157, 125, 29));
    EXPECT_EQ(Panel::centreButtonFrame(), Rect(125, 30, 125, 125));

    useScreen({320, 480}, 2);  // a quarter of the width; the labels right under the buttons
    auto small = Panel::make();
    small->loadViewIfNeeded();
    EXPECT_EQ(small->openButtonSize(), Rect(40, 30, 80, 80));
    EXPECT_EQ(small->shuffleButtonSize(), Rect(200, 30, 80, 80));
    EXPECT_EQ(small->openLableSize(), Rect(40, 110, 80, 29));
    EXPECT_EQ(small->shuffleLabelSize(), Rect(200, 110, 80, 29));
    EXPECT_EQ(Panel::centreButtonFrame(), Rect(120, 30, 80, 80));
}

TEST_F(ButtonPanelTest, EachLayoutBuildsItsControlsInOrder) {
    struct Control {
        int tag;
        Rect frame;
        const char* text;       // labels
        const char* images[3];  // buttons: normal, highlighted, selected (as shown)
        bool hiddenOrLocked;
    };
    struct Layout {
        const char* name;
        void (Panel::*build)();
        bool oneKeyHold;
        std::vector<Control> controls;
    };
    const Rect open(31.25, 30, 125, 125), right(218.75, 30, 125, 125),
        openLabel(31.25, 157, 125, 29), rightLabel(218.75, 157, 125, 29),
        centre(125, 30, 125, 125), underCentre(0, 155, 375, 29);
    const Layout layouts[] = {
        {"mode 3",
         &Panel::longPressOpenAndOneKeyShuffle,
         true,
         {{102, {0, 0, 375, 30}, "点击按钮，开始玩耍", {}, false},
          {1, open, nullptr, {"open_btn", "open_press", "open_lock"}, true},
          {4, right, nullptr, {"refresh", "refresh_on", "refresh"}, false},
          {103, openLabel, "长按开牌", {}, true},
          {104, rightLabel, "开始玩", {}, false}}},
        {"mode 4",
         &Panel::longPressOpenAndShakeShuffle,
         false,
         {{20, {0, 0, 375, 30}, "点击按钮，开始玩耍", {}, false},
          {1, open, nullptr, {"open_btn", "open_press", "open_lock"}, true},
          {5, right, nullptr, {"refresh", "refresh_on", "refresh_lock"}, false},
          {103, openLabel, "长按开牌", {}, true},
          {104, rightLabel, "开始玩", {}, false}}},
        {"mode 2",
         &Panel::scrapingOpenAndOneKeyShuffle,
         false,
         {{401, {0, 0, 375, 29}, "点击按钮，开始玩耍", {}, false},
          {4, centre, nullptr, {"refresh", "refresh", "open_btn"}, false},
          {402, underCentre, "开始玩", {}, false}}},
        {"mode 1",
         &Panel::scrapingOpenAndshakeShuffle,
         false,
         {{40, {0, 0, 375, 30}, "摇晃手机，进行洗牌", {}, false},
          {6, centre, nullptr, {"refresh", "refresh", "open_lock"}, false},
          {302, underCentre, "开始玩", {}, false}}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        ((*panel).*layout.build)();
        EXPECT_EQ(panel->scrapOpenAndOneKeyShuffle(), layout.oneKeyHold);
        const auto& views = panel->view()->subviews();
        ASSERT_EQ(views.size(), layout.controls.size());
        for (size_t i = 0; i < views.size(); ++i) {
            const Control& c = layout.controls[i];
            SCOPED_TRACE(c.tag);
            EXPECT_EQ(views[i]->tag(), c.tag);
            EXPECT_EQ(views[i]->frame(), c.frame);
            if (c.text) {
                auto l = std::dynamic_pointer_cast<kit::Label>(views[i]);
                ASSERT_TRUE(l);
                EXPECT_EQ(l->text(), c.text);
                EXPECT_EQ(l->isHidden(), c.hiddenOrLocked);
                EXPECT_EQ(l->font().pointSize(), 12);
                EXPECT_EQ(l->textColor(), kit::colorWithHexString("#666666"));
                EXPECT_EQ(l->textAlignment(), kit::TextAlignment::Center);
            } else {
                auto b = std::dynamic_pointer_cast<kit::Button>(views[i]);
                ASSERT_TRUE(b);
                const kit::ControlState states[] = {kit::ControlState::Normal,
                                                    kit::ControlState::Highlighted,
                                                    kit::ControlState::Selected};
                for (int s = 0; s < 3; ++s) {
                    EXPECT_EQ(b->backgroundImageForState(states[s]),
                              kit::Image::named(c.images[s]))
                        << c.images[s];
                }
                EXPECT_EQ(Panel::isLocked(*b), c.hiddenOrLocked);
            }
        }
    }
}

TEST_F(ButtonPanelTest, LayoutsAfterAnOpenedThrowOfferOneMore) {
    panel->setRestartPlay(true);
    const std::pair<void (Panel::*)(), std::pair<int, int>> layouts[] = {
        {&Panel::longPressOpenAndOneKeyShuffle, {102, 104}},
        {&Panel::longPressOpenAndShakeShuffle, {20, 104}},
        {&Panel::scrapingOpenAndOneKeyShuffle, {401, 402}},
        {&Panel::scrapingOpenAndshakeShuffle, {40, 302}}};
    for (const auto& [build, tags] : layouts) {
        ((*panel).*build)();
        EXPECT_EQ(text(tags.first), "已开牌");
        EXPECT_EQ(text(tags.second), "再来一把");
    }
}

TEST_F(ButtonPanelTest, ResetBuildsTheModeTheSettingsSelect) {
    struct Case {
        bool oneKey, scratch;
        int hintTag;
    };
    const Case cases[] = {{true, true, 401}, {true, false, 102}, {false, true, 40}, {false, false, 20}};
    for (const Case& c : cases) {
        settings()->saveOneKeyState(c.oneKey);
        settings()->saveScratchState(c.scratch);
        panel->reset();
        EXPECT_TRUE(label(c.hintTag)) << c.hintTag;
    }
}

TEST_F(ButtonPanelTest, ModeThreeStartsShufflesByHoldingAndOpensByHolding) {
    panel->longPressOpenAndOneKeyShuffle();
    delegate->events.clear();

    tap(4);
    EXPECT_EQ(delegate->events, (Events{"cleanDiceRecordInfo", "resetImage"}));
    EXPECT_EQ(audio->playedFiles(), std::vector<std::string>{sound("click.mp3")});
    EXPECT_TRUE(panel->shakeShuffle());
    EXPECT_TRUE(panel->restartPlay());
    EXPECT_FALSE(button(4));
    ASSERT_TRUE(button(2));
    EXPECT_EQ(button(2)->frame(), panel->shuffleButtonSize());
    EXPECT_EQ(button(2)->backgroundImageForState(kit::ControlState::Selected),
              kit::Image::named("refresh_lock"));
    EXPECT_EQ(text(102), "开始洗牌");
    EXPECT_FALSE(label(103)->isHidden());
    EXPECT_EQ(text(104), "重复洗牌");

    delegate->events.clear();
    down(2);
    upFarOutside();  // a lift outside ends the hold too
    EXPECT_EQ(delegate->events, (Events{"longShuffle", "endShuffle"}));
    EXPECT_FALSE(locked(1));
    EXPECT_EQ(text(102), "洗牌完毕，点击左上角瞄牌");

    delegate->events.clear();
    down(1);
    EXPECT_TRUE(locked(2));  // no shuffle while the cup is being opened
    upInside(1);
    EXPECT_FALSE(locked(2));
    down(1);
    upFarOutside();  // sends nothing and leaves the one-key button locked
    EXPECT_EQ(delegate->events, (Events{"longPressButtonOpen", "endPressButtonOpen",
                                        "longPressButtonOpen"}));
    EXPECT_TRUE(locked(2));

    settings()->saveOneKeyState(true);  // rebuilt after the opening: later starts send no resetImage
    panel->reset();
    delegate->events.clear();
    tap(4);
    EXPECT_EQ(delegate->events, Events{"cleanDiceRecordInfo"});
}

TEST_F(ButtonPanelTest, ModeFourStartLocksThePlayButtonAndAfterAnOpeningEmptiesItsLabel) {
    panel->longPressOpenAndShakeShuffle();
    delegate->events.clear();
    tap(5);
    EXPECT_EQ(delegate->events, Events{"cleanDiceRecordInfo"});
    EXPECT_TRUE(locked(5));
    EXPECT_EQ(text(20), "请摇晃手机，进行洗牌");
    EXPECT_EQ(text(104), "开始玩");

    panel->setRestartPlay(true);
    panel->longPressOpenAndShakeShuffle();
    EXPECT_EQ(text(104), "再来一把");
    tap(5);
    EXPECT_EQ(text(104), "");
}

TEST_F(ButtonPanelTest, ModeTwoShufflesAtEachTapOfTheOneKeyButton) {
    panel->scrapingOpenAndOneKeyShuffle();
    tap(4);
    ASSERT_TRUE(button(2));
    EXPECT_EQ(button(2)->frame(), Panel::centreButtonFrame());
    EXPECT_EQ(text(401), "开始洗牌");
    EXPECT_EQ(text(402), "一键洗牌");
    EXPECT_EQ(label(402)->textColor(), kit::colorWithHexString("#C3C3C3"));
    EXPECT_FALSE(panel->restartPlay());

    delegate->events.clear();
    audio->reset();
    down(2);
    EXPECT_EQ(kit::playedSystemSounds(), std::vector<int>{4095});
    EXPECT_EQ(audio->playedFiles(), std::vector<std::string>{sound("click.mp3")});
    upInside(2);
    EXPECT_EQ(delegate->events, Events{"shuffle"});
    EXPECT_EQ(text(401), "洗牌完毕，请用手指刮开骰盅");

    panel->lockButton();  // scratching began: only the one-key button is touched
    EXPECT_EQ(delegate->events, (Events{"shuffle", "lockButton"}));
    EXPECT_TRUE(locked(2));
    EXPECT_EQ(panel->view()->subviews().size(), 3u);
}

TEST_F(ButtonPanelTest, ModeOneStartLocksThePlayButtonAndHidesItsLabel) {
    panel->scrapingOpenAndshakeShuffle();
    tap(6);
    EXPECT_TRUE(locked(6));
    EXPECT_EQ(button(6)->currentBackgroundImage(), kit::Image::named("open_lock"));
    EXPECT_EQ(text(40), "摇晃手机，进行洗牌");
    EXPECT_TRUE(label(302)->isHidden());
    EXPECT_TRUE(panel->shakeShuffle());
}

}  // namespace
