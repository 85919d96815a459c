#include "kit/net/image_view_loading.h"

#include <gtest/gtest.h>

#include "kit/foundation/runloop.h"
#include "support/app_home.h"
#include "support/fake_server.h"

namespace {

using pgtest::FakeReply;

std::string png(kit::Color color) {
    auto data = kit::Image::imageWithColor(color)->pngData();
    return std::string(data.begin(), data.end());
}

bool isColor(const kit::ImagePtr& image, kit::Color color) {
    if (!image) return false;
    kit::Color c = image->colorAtPixel(0, 0);
    auto near = [](double a, double b) { return std::abs(a - b) < 0.02; };
    return near(c.r, color.r) && near(c.g, color.g) && near(c.b, color.b);
}

class ImageViewLoadingTest : public pgtest::AppHomeTest {
  protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        ASSERT_TRUE(server_.start());
        kit::ImageManager::shared().clearMemory();
        server_.script("/red.png", FakeReply::bytes(png(kit::Color::red()), "image/png"));
        server_.script("/green.png", FakeReply::bytes(png(kit::Color::green()), "image/png"));
        server_.script("/late.png",
                       FakeReply::hangThen(FakeReply::bytes(png(kit::Color::blue()), "image/png")));
    }
    void TearDown() override {
        server_.stop();
        kit::ImageManager::shared().clearMemory();
        AppHomeTest::TearDown();
    }
    bool waitFor(const std::function<bool()>& done) {
        return kit::RunLoop::main().runUntil(done, 5.0);
    }

    pgtest::FakeServer server_;
};

TEST_F(ImageViewLoadingTest, AReusedViewShowsOnlyItsNewestPicture) {
    auto view = kit::ImageView::make(kit::Rect{{0, 0}, {40, 40}});
    view->setImage(kit::Image::imageWithColor(kit::Color::white()));

    // The row's first picture is slow; the old picture goes at once (no placeholder).
    kit::setImageWithUrl(view, server_.url("/late.png"));
    EXPECT_EQ(view->image(), nullptr);
    ASSERT_TRUE(waitFor([&] { return server_.requestCount("/late.png") == 1; }));

    // The view is reused for another row before that picture came.
    auto placeholder = kit::Image::imageWithColor(kit::Color::gray());
    kit::setImageWithUrl(view, server_.url("/red.png"), placeholder);
    EXPECT_EQ(view->image(), placeholder);
    ASSERT_TRUE(waitFor([&] { return isColor(view->image(), kit::Color::red()); }));

    // The late picture arrives and must not land; a view that went away is simply forgotten.
    auto gone = kit::ImageView::make();
    kit::setImageWithUrl(gone, server_.url("/late.png") + "?gone");
    ASSERT_TRUE(waitFor([&] { return server_.requestCount("/late.png") == 2; }));
    gone.reset();
    server_.releaseHangingReplies();
    auto probe = kit::ImageView::make();
    kit::setImageWithUrl(probe, server_.url("/green.png"));
    ASSERT_TRUE(waitFor([&] { return isColor(probe->image(), kit::Color::green()); }));
    kit::RunLoop::main().runPending();
    EXPECT_TRUE(isColor(view->image(), kit::Color::red()));
}

}  // namespace
