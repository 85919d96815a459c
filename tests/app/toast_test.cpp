// Toasts: nothing for an empty message, box sizes and places, how long each kind stays and fades,
// and toasts that overlap.
#include <gtest/gtest.h>

#include "app/PromptViewCreator.h"
#include "app_fixture.h"
#include "kit/foundation/runloop.h"
#include "kit/ui/label.h"
#include "kit/ui/window.h"

namespace {

class ToastTest : public apptest::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        delegate_ = launchToHomeMenu();
        baseSubviews_ = window()->subviews().size();
    }

    const kit::WindowPtr& window() const { return delegate_->window(); }

    // The toast boxes on the window, oldest first.
    std::vector<kit::ViewPtr> toasts() const {
        const auto& all = window()->subviews();
        return {all.begin() + static_cast<long>(baseSubviews_), all.end()};
    }

    static kit::LabelPtr labelOf(const kit::ViewPtr& box) {
        if (box->subviews().size() != 1) return nullptr;
        return std::dynamic_pointer_cast<kit::Label>(box->subviews().front());
    }

    static double shownAlpha(const kit::ViewPtr& box) {
        return box->layer()->presentationLayer()->opacity();
    }

    std::shared_ptr<AppDelegate> delegate_;
    size_t baseSubviews_ = 0;
};

TEST_F(ToastTest, EmptyMessageShowsNothing) {
    const double nextTimer = kit::RunLoop::main().nextTimerDeadline();
    auto creator = PromptViewCreator::sharedInstance();
    creator->showPromptViewWithMessage("");
    creator->showLittlePromptViewWithMessage("");
    creator->showLittleLittlePromptViewWithMessage("");
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(kit::RunLoop::main().nextTimerDeadline(), nextTimer);
}

TEST_F(ToastTest, StandardToastFitsItsTextCentredAndLeavesAfterOnePointFourSeconds) {
    PromptViewCreator::sharedInstance()->showPromptViewWithMessage("网络错误");
    ASSERT_EQ(toasts().size(), 1u);
    kit::ViewPtr box = toasts().front();
    kit::LabelPtr label = labelOf(box);
    ASSERT_TRUE(label);

    EXPECT_EQ(label->text(), "网络错误");
    EXPECT_EQ(label->numberOfLines(), 0);
    EXPECT_EQ(label->textColor(), kit::Color::white());
    const kit::Size fitted = label->sizeThatFits({220, 60});
    EXPECT_GT(fitted.width, 0);
    EXPECT_EQ(box->bounds().size, (kit::Size{fitted.width + 35, fitted.height + 15}));
    EXPECT_EQ(label->frame(), box->bounds());
    EXPECT_EQ(box->center(), window()->center());
    EXPECT_EQ(box->layer()->cornerRadius(), 4);
    EXPECT_TRUE(box->clipsToBounds());
    EXPECT_EQ(box->backgroundColor(), kit::Color::white(0.22, 0.92));

    advance(0.99);
    EXPECT_EQ(toasts().size(), 1u);
    EXPECT_DOUBLE_EQ(shownAlpha(box), 1.0);
    advance(0.21);  // 1.2 s: half-way through the fade
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_GT(shownAlpha(box), 0.0);
    EXPECT_LT(shownAlpha(box), 1.0);
    advance(0.19);
    EXPECT_EQ(toasts().size(), 1u);
    advance(0.02);  // 1.41 s
    EXPECT_TRUE(toasts().empty());
    EXPECT_TRUE(box->isHidden());
}

TEST_F(ToastTest, LongMessageWrapsWithinTheFittingWidth) {
    PromptViewCreator::sharedInstance()->showPromptViewWithMessage(
        "骰子最多6个，骰子最少1个，洗牌完毕，点击左上角瞄牌，网络错误，请稍后再试一次");
    ASSERT_EQ(toasts().size(), 1u);
    kit::LabelPtr label = labelOf(toasts().front());
    ASSERT_TRUE(label);
    const kit::Size oneLine = label->sizeThatFits({0, 0});
    const kit::Size box = toasts().front()->bounds().size;
    EXPECT_LE(box.width, 220 + 35);
    EXPECT_GT(box.height, oneLine.height + 15);
}

TEST_F(ToastTest, OverlappingToastsEachLeaveOnTheirOwnSchedule) {
    auto creator = PromptViewCreator::sharedInstance();
    creator->showPromptViewWithMessage("第一条");
    advance(0.5);
    creator->showPromptViewWithMessage("第二条");
    ASSERT_EQ(toasts().size(), 2u);
    kit::ViewPtr first = toasts()[0];
    kit::ViewPtr second = toasts()[1];
    ASSERT_TRUE(labelOf(second));
    EXPECT_EQ(labelOf(second)->text(), "第二条");

    advance(0.91);  // 1.41 s after the first
    EXPECT_EQ(toasts(), std::vector<kit::ViewPtr>{second});
    EXPECT_DOUBLE_EQ(shownAlpha(second), 1.0);
    advance(0.5);  // 1.41 s after the second
    EXPECT_TRUE(toasts().empty());
}

TEST_F(ToastTest, LowToastSitsLowerAndScalesWithTheScreen) {
    struct Case {
        kit::Size screen;
    };
    const Case cases[] = {{{320, 568}}, {{375, 667}}, {{414, 736}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.width);
        kit::Application::shared().reset();
        resetServices();
        kit::Screen::main().configure(c.screen, 2, kit::UserInterfaceIdiom::Phone);
        delegate_ = launchToHomeMenu();
        baseSubviews_ = window()->subviews().size();

        PromptViewCreator::sharedInstance()->showLittleLittlePromptViewWithMessage("骰子最多6个");
        ASSERT_EQ(toasts().size(), 1u);
        kit::ViewPtr box = toasts().front();
        kit::LabelPtr label = labelOf(box);
        ASSERT_TRUE(label);
        const double sx = c.screen.width / 320;
        const double sy = c.screen.height / 568;
        const kit::Size fitted = label->sizeThatFits({220 * sx, 60 * sy});
        EXPECT_NEAR(box->bounds().width(), (fitted.width + 10) * sx, 1e-9);
        EXPECT_NEAR(box->bounds().height(), (fitted.height + 5) * sy, 1e-9);
        EXPECT_EQ(box->center(), (kit::Point{c.screen.width / 2, c.screen.height / 2 + 130}));
        EXPECT_EQ(box->layer()->cornerRadius(), 2);
        EXPECT_FALSE(box->clipsToBounds());

        advance(1.39);
        EXPECT_DOUBLE_EQ(shownAlpha(box), 1.0);
        advance(0.39);
        EXPECT_EQ(toasts().size(), 1u);
        advance(0.03);  // 1.81 s
        EXPECT_TRUE(toasts().empty());
    }
}

}  // namespace
