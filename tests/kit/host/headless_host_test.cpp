// The headless host: screen presets and PNG frames taken at chosen moments of an animation.
#include "kit/host/headless_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kit/foundation/app_home.h"
#include "kit/ui/animation.h"
#include "support/virtual_time.h"

namespace {

TEST(ScreenPresetTest, PresetsByName) {
    struct Case {
        const char* name;
        double width, height, scale;
        int pixelWidth, pixelHeight;
    };
    const Case cases[] = {
        {"iphone4", 320, 480, 2, 640, 960},  {"iphone5", 320, 568, 2, 640, 1136},
        {"iPhone6", 375, 667, 2, 750, 1334}, {"iphone6plus", 414, 736, 3, 1242, 2208},
        {"ipad", 768, 1024, 2, 1536, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<kit::ScreenPreset> p = kit::screenPresetNamed(c.name);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->size, (kit::Size{c.width, c.height}));
        EXPECT_EQ(p->scale, c.scale);
        EXPECT_EQ(p->pixelWidth(), c.pixelWidth);
        EXPECT_EQ(p->pixelHeight(), c.pixelHeight);
    }
    EXPECT_FALSE(kit::screenPresetNamed("iphone").has_value());
    EXPECT_FALSE(kit::screenPresetNamed("").has_value());
}

class HeadlessHostTest : public pgtest::VirtualTimeTest {
  protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        char pattern[] = "/tmp/kit_host_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        VirtualTimeTest::TearDown();
    }
    std::string dir_;
};

TEST_F(HeadlessHostTest, WritesTheFrameAtAGivenTimeAsPng) {
    kit::HeadlessHost host(*kit::screenPresetNamed("iphone4"));
    EXPECT_EQ(host.rootLayer()->frame(), (kit::Rect{0, 0, 320, 480}));
    auto panel = kit::Layer::make();
    panel->setFrame({0, 0, 100, 100});
    panel->setBackgroundColor(kit::Color::white());
    host.rootLayer()->addSublayer(panel);

    kit::BasicAnimation slide("position.x");
    slide.setFromValue(50.0);
    slide.setToValue(250.0);
    slide.setDuration(2);
    panel->addAnimation(slide, "slide");

    const std::string path = dir_ + "/half.png";
    ASSERT_FALSE(host.writeFrame(path, now() + 1).has_value());
    kit::ImagePtr frame = kit::Image::fromFile(path, 1);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->pixelWidth(), 640);
    ASSERT_EQ(frame->pixelHeight(), 960);
    // Half-way the panel spans x 100...200 points; the screen beneath is black.
    EXPECT_EQ(frame->colorAtPixel(2 * 150, 2 * 50), kit::Color::white());
    EXPECT_EQ(frame->colorAtPixel(2 * 50, 2 * 50), kit::Color::black());

    advance(2);  // the animation is over: the model value shows
    frame = host.renderFrame();
    EXPECT_EQ(frame->colorAtPixel(2 * 50, 2 * 50), kit::Color::white());

}

TEST_F(HeadlessHostTest, WritesOnlyIntoAFolderThatExistsAndSaysWhyNot) {
    kit::HeadlessHost host(*kit::screenPresetNamed("iphone4"));
    ASSERT_TRUE(kit::writeFileAtomically(dir_ + "/a-file", "x"));
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir_ + "/missing/shot.png", "No such file or directory"},
        {dir_ + "/a-file/shot.png", "Not a directory"},
        {"/proc/no/such/place.png", "No such file or directory"},
    };
    for (const auto& c : cases) {
        kit::OptError error = host.writeFrame(c.path);
        ASSERT_TRUE(error.has_value()) << c.path;
        EXPECT_NE(error->description.find(c.path), std::string::npos) << error->description;
        EXPECT_NE(error->description.find(c.reason), std::string::npos) << error->description;
    }
    EXPECT_FALSE(kit::fileExists(dir_ + "/missing"));
}

}  // namespace
