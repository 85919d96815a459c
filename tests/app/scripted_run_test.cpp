// Scripted headless runs: reading scripts, and touches, waits and screenshots played against the
// home menu.
#include <gtest/gtest.h>

#include "app/JGPChooseViewController.h"
#include "app_fixture.h"
#include "kit/foundation/app_home.h"
#include "kit/host/script_runner.h"
#include "kit/ui/navigation_controller.h"

namespace {

using Kind = kit::ScriptStep::Kind;

TEST(ScriptParseTest, ReadsEveryCommand) {
    const kit::ParsedScript script = kit::parseScript(
        "# start\n"
        "wait 1.5\n"
        "\n"
        "tap 10 20.5\n"
        "  press 1 2\n"
        "move 3 4\n"
        "release 5 6\n"
        "shake\n"
        "screenshot shots/home menu.png\n"
        "wait-for-network off\n");
    ASSERT_FALSE(script.error) << script.error->description;
    ASSERT_EQ(script.steps.size(), 8u);
    EXPECT_EQ(script.steps[0].kind, Kind::Wait);
    EXPECT_EQ(script.steps[0].seconds, 1.5);
    EXPECT_EQ(script.steps[0].line, 2);
    EXPECT_EQ(script.steps[1].kind, Kind::Tap);
    EXPECT_EQ(script.steps[1].point, (kit::Point{10, 20.5}));
    EXPECT_EQ(script.steps[2].kind, Kind::Press);
    EXPECT_EQ(script.steps[3].kind, Kind::Move);
    EXPECT_EQ(script.steps[4].kind, Kind::Release);
    EXPECT_EQ(script.steps[4].point, (kit::Point{5, 6}));
    EXPECT_EQ(script.steps[5].kind, Kind::Shake);
    EXPECT_EQ(script.steps[6].kind, Kind::Screenshot);
    EXPECT_EQ(script.steps[6].path, "shots/home menu.png");
    EXPECT_EQ(script.steps[7].kind, Kind::WaitForNetwork);
    EXPECT_FALSE(script.steps[7].on);
}

TEST(ScriptParseTest, AByteOrderMarkAtTheStartIsSkipped) {
    const kit::ParsedScript script = kit::parseScript("\xEF\xBB\xBFwait 1\r\nshake\n");
    ASSERT_FALSE(script.error) << script.error->description;
    ASSERT_EQ(script.steps.size(), 2u);
    EXPECT_EQ(script.steps[0].seconds, 1);
}

TEST(ScriptParseTest, NamesTheFirstBadLine) {
    const std::pair<const char*, int> cases[] = {
        {"wait\n", 1},
        {"wait -1\n", 1},
        {"wait 1s\n", 1},
        {"tap 1\n", 1},
        {"tap 1 2 3\n", 1},
        {"shake 2\n", 1},
        {"wait 1\njump 1 2\n", 2},
        {"wait 1\nscreenshot\n", 2},
        {"wait-for-network no\n", 1},
    };
    for (const auto& [text, line] : cases) {
        SCOPED_TRACE(text);
        const kit::ParsedScript script = kit::parseScript(text);
        ASSERT_TRUE(script.error);
        EXPECT_EQ(script.error->code, kit::ScriptErrorSyntax);
        EXPECT_EQ(script.error->userInfo["line"], line);
    }
    const kit::ParsedScript missing = kit::loadScript("/nonexistent/script.txt");
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->code, kit::ScriptErrorUnreadable);
}

class ScriptedRunTest : public apptest::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        runner_ = std::make_unique<kit::ScriptRunner>(clock_, *kit::screenPresetNamed("iphone5"));
        delegate_ = launch();
        runner_->settle();
    }

    std::shared_ptr<JGPChooseViewController> menu() const {
        return std::dynamic_pointer_cast<JGPChooseViewController>(
            delegate_->nav()->topViewController());
    }

    std::unique_ptr<kit::ScriptRunner> runner_;
    std::shared_ptr<AppDelegate> delegate_;
};

TEST_F(ScriptedRunTest, TouchesReachTheHomeMenusButtons) {
    ASSERT_TRUE(menu());
    kit::ButtonPtr dice = menu()->diceButton();
    const kit::Point centre = dice->convertPointTo(dice->bounds().center(), nullptr);

    const std::string press =
        "press " + std::to_string(centre.x) + " " + std::to_string(centre.y) + "\n";
    ASSERT_FALSE(runner_->run(kit::parseScript(press).steps));
    EXPECT_TRUE(dice->isHighlighted());
    ASSERT_FALSE(runner_->run(kit::parseScript("move 5 5\n").steps));
    EXPECT_FALSE(dice->isHighlighted());
    ASSERT_FALSE(runner_->run(kit::parseScript("release 5 5\n").steps));
    EXPECT_FALSE(dice->isTracking());

    const kit::OptError error = runner_->run(kit::parseScript("release 5 5\n").steps);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kit::ScriptErrorNoTouch);
}

TEST_F(ScriptedRunTest, WaitsMoveVirtualTimeAndScreenshotsShowTheScreen) {
    const double start = now();
    const std::string shot = pathInHome("menu.png");
    ASSERT_FALSE(runner_->run(kit::parseScript("wait 2.5\nscreenshot " + shot + "\n").steps));
    EXPECT_DOUBLE_EQ(now() - start, 2.5);

    kit::ImagePtr image = kit::Image::fromFile(shot, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 640);
    EXPECT_EQ(image->pixelHeight(), 1136);
    // The dice entry is drawn in red where the menu places it.
    kit::ButtonPtr dice = menu()->diceButton();
    const kit::Point centre = dice->convertPointTo(dice->bounds().center(), nullptr);
    const kit::Color inside = image->colorAtPoint({(centre.x + 100) * 2, centre.y * 2});
    EXPECT_GT(inside.r, 0.6);
    EXPECT_LT(inside.g, 0.4);
}

}  // namespace
