// Controls and buttons: the events a touch makes (inside, outside, within the tolerance margin,
// cancelled), judged where the control is at the lift; per-state pictures with their fallbacks;
// disabled controls; labels, rich labels and image views.
#include <gtest/gtest.h>

#include "kit/ui/button.h"
#include "kit/ui/image_view.h"
#include "kit/ui/label.h"
#include "kit/ui/render.h"
#include "kit/ui/rich_label.h"
#include "view_fixture.h"

namespace {

using kit::Application;
using kit::Button;
using kit::ButtonPtr;
using kit::Control;
using kit::ControlEvent;
using kit::ControlState;
using kit::Point;
using kit::Rect;
using kit::TouchPhase;
using Strings = std::vector<std::string>;

// Names each control event so a test can compare what a touch produced as a list of strings.
// Events not listed here all become "other", so an unexpected event still shows up in a failing
// comparison.
std::string eventName(ControlEvent e) {
    switch (e) {
        case ControlEvent::TouchDown:
            return "down";
        case ControlEvent::TouchDownRepeat:
            return "downRepeat";
        case ControlEvent::TouchDragInside:
            return "dragInside";
        case ControlEvent::TouchDragOutside:
            return "dragOutside";
        case ControlEvent::TouchDragEnter:
            return "enter";
        case ControlEvent::TouchDragExit:
            return "exit";
        case ControlEvent::TouchUpInside:
            return "upInside";
        case ControlEvent::TouchUpOutside:
            return "upOutside";
        case ControlEvent::TouchCancel:
            return "cancel";
        default:
            return "other";
    }
}

// A one-colour picture to tell states apart.
kit::ImagePtr swatch(const kit::Color& c) {
    return kit::Image::imageWithColor(c);
}

// Each test gets a shown window holding a custom button spanning (100,100) to (200,150). Every
// event the button sends is appended to events by name, in the order sent.
class ControlTest : public viewtest::ViewFixture {
  protected:
    void SetUp() override {
        ViewFixture::SetUp();
        window = showWindow();
        button = Button::make(kit::ButtonType::Custom, Rect(100, 100, 100, 50));
        window->addSubview(button);
        // AllEvents records every event, and each call also checks that the sender is the
        // fixture's button rather than some other control.
        button->addTarget(ControlEvent::AllEvents, [this](Control& c, ControlEvent e) {
            EXPECT_EQ(&c, button.get());
            events.push_back(eventName(e));
        });
    }
    // Goes through the shared application, as real input does, so hit testing, gesture recognisers
    // and the button's tracking all take part. The default id 1 makes consecutive calls continue
    // one touch.
    static void touch(TouchPhase phase, Point p, int64_t id = 1) {
        Application::shared().handleTouch(id, phase, p);
    }

    kit::WindowPtr window;
    ButtonPtr button;
    Strings events;
};

// The two margin cases lift at x=269 and x=271, which is 69 and 71 points right of the button's
// edge at x=200, on either side of the 70 point tolerance. In "out and back in", x=400 is 200
// points beyond the edge, so the touch counts as outside and exit is sent.
TEST_F(ControlTest, TouchSequencesMakeTheirEvents) {
    struct Case {
        const char* name;
        std::vector<std::pair<TouchPhase, Point>> steps;
        Strings want;
    };
    // The button spans (100,100)-(200,150); the tolerance is 70 points around it.
    const std::vector<Case> cases = {
        {"tap",
         {{TouchPhase::Began, {150, 120}}, {TouchPhase::Ended, {150, 120}}},
         {"down", "upInside"}},
        {"lift 69 points beside, within the margin",
         {{TouchPhase::Began, {150, 120}}, {TouchPhase::Ended, {269, 120}}},
         {"down", "upInside"}},
        {"lift 71 points beside, beyond the margin",
         {{TouchPhase::Began, {150, 120}}, {TouchPhase::Ended, {271, 120}}},
         {"down", "upOutside"}},
        {"drag away and lift outside",
         {{TouchPhase::Began, {150, 120}},
          {TouchPhase::Moved, {160, 125}},
          {TouchPhase::Moved, {300, 300}},
          {TouchPhase::Ended, {300, 300}}},
         {"down", "dragInside", "dragOutside", "exit", "upOutside"}},
        {"out and back in",
         {{TouchPhase::Began, {150, 120}},
          {TouchPhase::Moved, {400, 120}},
          {TouchPhase::Moved, {150, 130}},
          {TouchPhase::Ended, {150, 130}}},
         {"down", "dragOutside", "exit", "dragInside", "enter", "upInside"}},
        {"cancelled",
         {{TouchPhase::Began, {150, 120}}, {TouchPhase::Cancelled, {150, 120}}},
         {"down", "cancel"}},
    };
    // events is cleared for each case but the button is kept, so each case must leave it neither
    // highlighted nor tracking.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        for (const auto& [phase, p] : c.steps) touch(phase, p);
        EXPECT_EQ(events, c.want);
        EXPECT_FALSE(button->isHighlighted());
        EXPECT_FALSE(button->isTracking());
        // Moves the virtual clock a second between cases, so each case's first touch is judged as
        // a fresh tap.
        advance(1);  // no double taps between cases
    }
}

// The highlight follows whether the touch is inside. (400,400) is far outside the button and its
// margin, and coming back to (150,120) highlights it again.
TEST_F(ControlTest, HighlightedWhileTheTouchIsInside) {
    touch(TouchPhase::Began, {150, 120});
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(button->state(), ControlState::Highlighted);
    touch(TouchPhase::Moved, {400, 400});
    EXPECT_FALSE(button->isHighlighted());
    touch(TouchPhase::Moved, {150, 120});
    EXPECT_TRUE(button->isHighlighted());
    touch(TouchPhase::Ended, {150, 120});
    EXPECT_FALSE(button->isHighlighted());
}

// After the move the button spans (100,400) to (200,450). The lift at y=120 is 280 points above
// its top edge, far beyond the 70 point margin, so the result is upOutside although the finger
// never moved.
TEST_F(ControlTest, LiftIsJudgedWhereTheButtonIsNow) {
    touch(TouchPhase::Began, {150, 120});
    // The button moves away under the finger (a layout changed while it was held).
    button->setFrame(Rect(100, 400, 100, 50));
    touch(TouchPhase::Ended, {150, 120});
    EXPECT_EQ(events, (Strings{"down", "upOutside"}));
}

// below is inserted at index 0, beneath the button. With interaction off, the hit test passes over
// the button, and below records both the began and the ended touch.
TEST_F(ControlTest, SelectedButtonWithoutInteractionIgnoresTouches) {
    // A "locked" button: selected, user interaction off; the touch goes to the view beneath.
    auto below = kit::make<viewtest::RecordingView>(Rect(0, 0, 320, 568));
    window->insertSubview(below, 0);
    button->setSelected(true);
    button->setUserInteractionEnabled(false);
    touch(TouchPhase::Began, {150, 120});
    touch(TouchPhase::Ended, {150, 120});
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(below->events.size(), 2u);
}

// The parent starts at the window's origin, so the button keeps its window position and (150,120)
// still lands on it. While disabled, the touch goes to the parent, which records the touch id and
// point.
TEST_F(ControlTest, DisabledControlPassesTouchesUp) {
    auto parent = kit::make<viewtest::RecordingView>(Rect(0, 0, 320, 300));
    window->addSubview(parent);
    parent->addSubview(button);
    button->setEnabled(false);
    touch(TouchPhase::Began, {150, 120});
    touch(TouchPhase::Ended, {150, 120});
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(parent->events, (Strings{"began 1 (150,120)", "ended 1 (150,120)"}));
}

// addTarget returns an id. Removing it for TouchDown alone leaves the TouchUpInside part, so a tap
// counts once. Removing it without an event drops it entirely, so even a direct send does not call
// it.
TEST_F(ControlTest, RemovedActionIsNotCalled) {
    int calls = 0;
    auto id = button->addTarget(ControlEvent::TouchUpInside | ControlEvent::TouchDown,
                                [&](Control&, ControlEvent) { ++calls; });
    button->removeAction(id, ControlEvent::TouchDown);
    touch(TouchPhase::Began, {150, 120});
    touch(TouchPhase::Ended, {150, 120});
    EXPECT_EQ(calls, 1);
    button->removeAction(id);
    button->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_EQ(calls, 1);
}

// The 0.05 s hold and the following second give the window's recogniser time to finish. The button
// still gets the whole tap, and the recogniser reports no ended tap.
TEST_F(ControlTest, TapRecogniserOfAnAncestorLeavesTheButtonItsTap) {
    int taps = 0;
    auto tap = kit::make<kit::TapGestureRecognizer>([&](kit::TapGestureRecognizer& r) {
        if (r.state() == kit::GestureRecognizerState::Ended) ++taps;
    });
    window->addGestureRecognizer(tap);
    touch(TouchPhase::Began, {150, 120});
    advance(0.05);
    touch(TouchPhase::Ended, {150, 120});
    advance(1);
    EXPECT_EQ(events, (Strings{"down", "upInside"}));
    EXPECT_EQ(taps, 0);
}

// Only the selected state has its own title. In the highlighted-and-selected case the background
// is the highlighted one, while the title falls back from highlighted to selected, giving
// "locked".
TEST(ButtonStateTest, ValuesFallBackByState) {
    auto b = Button::make();
    auto normal = swatch(kit::Color::red());
    auto highlighted = swatch(kit::Color::green());
    auto selected = swatch(kit::Color::blue());
    b->setBackgroundImage(normal);
    b->setBackgroundImage(highlighted, ControlState::Highlighted);
    b->setBackgroundImage(selected, ControlState::Selected);
    b->setTitle("play");
    b->setTitle("locked", ControlState::Selected);

    struct Case {
        bool highlighted, selected, enabled;
        kit::ImagePtr background;
        std::string title;
    };
    const std::vector<Case> cases = {
        {false, false, true, normal, "play"},
        {true, false, true, highlighted, "play"},
        {false, true, true, selected, "locked"},
        {true, true, true, highlighted, "locked"},  // highlighted wins over selected
        {false, false, false, normal, "play"},      // no disabled value: normal
        {false, true, false, selected, "locked"},
    };
    // All three flags are set on every pass, so each case stands on its own whatever the case
    // before it left.
    for (const Case& c : cases) {
        b->setHighlighted(c.highlighted);
        b->setSelected(c.selected);
        b->setEnabled(c.enabled);
        EXPECT_EQ(b->currentBackgroundImage(), c.background);
        EXPECT_EQ(b->currentTitle(), c.title);
    }
    // Clearing a state's value falls back to normal.
    b->setBackgroundImage(nullptr, ControlState::Selected);
    b->setEnabled(true);
    b->setHighlighted(false);
    b->setSelected(true);
    EXPECT_EQ(b->currentBackgroundImage(), normal);
    // Only background images were set, so the foreground image of the normal state is still empty.
    EXPECT_EQ(b->imageForState(ControlState::Normal), nullptr);
}

// Rendered at scale 1, the pixel (10,10) is the centre of the 20 × 20 button.
TEST(ButtonStateTest, DrawsTheBackgroundOfTheCurrentState) {
    auto b = Button::make(kit::ButtonType::Custom, Rect(0, 0, 20, 20));
    b->setBackgroundImage(swatch(kit::Color::red()));
    b->setBackgroundImage(swatch(kit::Color::blue()), ControlState::Selected);
    auto colourAtCentre = [&] {
        kit::ImagePtr picture = b->renderImage(1);
        return picture->colorAtPixel(10, 10);
    };
    EXPECT_EQ(colourAtCentre(), kit::Color::red());
    b->setSelected(true);
    EXPECT_EQ(colourAtCentre(), kit::Color::blue());
}

// A highlighted or disabled picture is drawn tinted; its ink (measured for the damage and for
// shadows) stays the picture's.
TEST(ButtonStateTest, ATintedPictureInksItsPlaceOnly) {
    // The first pass is highlighted and enabled, the second disabled and not highlighted. Either
    // way the ink must be non-empty and stay within the button's 20 × 20 bounds grown by one point
    // on each side.
    auto b = Button::make(kit::ButtonType::Custom, Rect(0, 0, 20, 20));
    b->setBackgroundImage(swatch(kit::Color::red()));
    for (bool disabled : {false, true}) {
        b->setHighlighted(!disabled);
        b->setEnabled(!disabled);
        const Rect ink = kit::inkOfOwnDrawing(*b->layer());
        EXPECT_FALSE(ink.isEmpty());
        EXPECT_TRUE(Rect(-1, -1, 22, 22).contains(ink));
    }
}

// Twenty ideographs with no spaces. With the default single line, the fitted width exceeds 100.
// With numberOfLines 0 the text wraps inside 100 points and gets taller. Empty text fits in a zero
// size, and labels take no touches.
TEST(LabelTest, FittingSizeFollowsLinesAndFont) {
    auto label = kit::Label::make();
    label->setText("一二三四五六七八九十一二三四五六七八九十");
    label->setFont(kit::Font::systemFont(12));
    kit::Size one = label->sizeThatFits({100, 0});
    EXPECT_GT(one.width, 100);  // one line ignores the width
    label->setNumberOfLines(0);
    kit::Size wrapped = label->sizeThatFits({100, 0});
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(wrapped.height, one.height);
    label->setText("");
    EXPECT_EQ(label->sizeThatFits({100, 0}), kit::Size());
    EXPECT_FALSE(label->isUserInteractionEnabled());
}

// The markup makes three runs. The plain text joins their texts, keeping the spaces around 12. The
// middle run's size of 40 makes the fitted height exceed 40.
TEST(RichLabelTest, KeepsMarkupAndShowsPlainText) {
    auto label = kit::RichLabel::make(Rect(0, 0, 320, 50));
    label->setText(
        "<font size=18 color='#FFFFFF'>抢到</font><font size=40 color='#FFB902'>  12  "
        "</font><font size=18 color='#FFFFFF'>个红包</font>");
    label->setTextAlignment(kit::TextAlignment::Center);
    EXPECT_EQ(label->plainText(), "抢到  12  个红包");
    ASSERT_EQ(label->richText().runs().size(), 3u);
    EXPECT_EQ(label->richText().runs()[1].fontSize, 40);
    kit::Size size = label->sizeThatFits({320, 0});
    EXPECT_GT(size.height, 40);
}

// The 20 × 10 picture has the 2:1 shape of the 100 × 50 bounds, so ScaleToFill and ScaleAspectFit
// both fill them exactly. Center puts it at ((100-20)/2, (50-10)/2) = (40,20), and BottomRight at
// (80,40).
TEST(ImageViewTest, ContentModesPlaceThePicture) {
    const Rect bounds(0, 0, 100, 50);
    const kit::Size image(20, 10);
    struct Case {
        kit::ContentMode mode;
        Rect want;
    };
    const std::vector<Case> cases = {
        {kit::ContentMode::ScaleToFill, Rect(0, 0, 100, 50)},
        {kit::ContentMode::ScaleAspectFit, Rect(0, 0, 100, 50)},
        {kit::ContentMode::Center, Rect(40, 20, 20, 10)},
        {kit::ContentMode::TopLeft, Rect(0, 0, 20, 10)},
        {kit::ContentMode::BottomRight, Rect(80, 40, 20, 10)},
        {kit::ContentMode::Top, Rect(40, 0, 20, 10)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kit::rectForContentMode(c.mode, image, bounds), c.want);
    }
    // A tall picture: fit keeps it whole, fill covers the bounds.
    EXPECT_EQ(kit::rectForContentMode(kit::ContentMode::ScaleAspectFit, {10, 20}, bounds),
              Rect(37.5, 0, 25, 50));
    // For the 10 × 20 picture, fit scales by min(100/10, 50/20) = 2.5, giving 25 × 50 at x = 37.5.
    // Fill scales by max(10, 2.5) = 10, giving 100 × 200 centred at y = (50-200)/2 = -75.
    EXPECT_EQ(kit::rectForContentMode(kit::ContentMode::ScaleAspectFill, {10, 20}, bounds),
              Rect(0, -75, 100, 200));

    // An image view made from a picture takes the picture's size as its frame, here the 1 × 1 size
    // of a colour image.
    auto view = kit::ImageView::make(kit::Image::imageWithColor(kit::Color::red()));
    EXPECT_EQ(view->frame(), Rect(0, 0, 1, 1));
    EXPECT_FALSE(view->isUserInteractionEnabled());
}

}  // namespace
