// The share panel: its buttons' spacing by width, sliding in and out, what each button sends, and
// the openers: the article page, the screenshot share screen with its card, the share-the-app
// page; each opens one panel at a time.
#include <gtest/gtest.h>

#include "content/DWKDetailViewController.h"
#include "kit/foundation/bundle.h"
#include "kit/graphics/image.h"
#include "kit/ui/window.h"
#include "share/JGPShareAppViewController.h"
#include "share/NPLQRInfo.h"
#include "share/NPLShareListViewController.h"
#include "share/NPLShareScreenshotViewController.h"
#include "share_fixture.h"

namespace {

using kit::ChatShareClient;

// The fixture holds the window in window_, so the container view stays in a shown window for the
// rest of the test.
class SharePanelTest : public sharetest::ShareFixture {
  protected:
    // A container of the given width in a shown window.
    kit::ViewPtr container(double width) {
        // Each call replaces window_, so the fixture keeps only the latest container's window.
        window_ = kit::Window::make();
        window_->makeKeyAndVisible();
        // Only the width varies between containers; the height is always 568.
        auto view = kit::View::make({0, 0, width, 568});
        window_->addSubview(view);
        return view;
    }

    // Share info and the QQ flag are set before showInView, and one second of virtual time then
    // passes, so the 0.4 s slide-in is over before the caller looks at the panel.
    std::shared_ptr<NPLShareListViewController> show(std::shared_ptr<NPLShareInfo> info, bool qq,
                                                     double width = 320) {
        auto panel = NPLShareListViewController::make();
        panel->setShareInfo(std::move(info));
        panel->setIsShowShareToQQ(qq);
        panel->showInView(container(width));
        advance(1);
        return panel;
    }

    kit::WindowPtr window_;
};

TEST_F(SharePanelTest, ButtonsShareTheWidthInEqualGaps) {
    struct Case {
        double width;
        bool qq;
        double chat, timeline, qqLeading;
    };
    // The expected leading constants come from three buttons of width 53 spread with equal gaps,
    // or two buttons without QQ. At width 320 with QQ: (320 − 3·53)/4 = 40.25, so the positions
    // are 40.25, then 40.25 + 53 + 40.25 = 133.5, then 226.75. At 320 without QQ: (320 − 106)/3 =
    // 71⅓ and 195⅔. At 375: (375 − 106)/3 = 89⅔ and 232⅓.
    const Case cases[] = {
        {320, true, 40.25, 133.5, 226.75},
        {320, false, 71.0 + 1.0 / 3, 195.0 + 2.0 / 3, 0},
        {375, false, 89.0 + 2.0 / 3, 232.0 + 1.0 / 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        auto panel = show(NPLShareInfo::shareInfoWithTitle("t", "http://u"), c.qq, c.width);
        EXPECT_NEAR(panel->weixinChatButtonLeading()->constant(), c.chat, 1e-9);
        EXPECT_NEAR(panel->weixinTimeLineButtonLeading()->constant(), c.timeline, 1e-9);
        // The QQ leading is only checked when QQ is shown; the 0 in the other cases is never read.
        if (c.qq) {
            EXPECT_NEAR(panel->qqButtonLeading()->constant(), c.qqLeading, 1e-9);
        }
        EXPECT_EQ(panel->qqButton()->isHidden(), !c.qq);
        EXPECT_EQ(panel->qqLabel()->isHidden(), !c.qq);
        EXPECT_NEAR(panel->qqButton()->frame().width(), 53, 1e-9);
        // The constraint's first item must already sit at the constant, which shows that layout
        // has run and not only the constant was set.
        EXPECT_NEAR(panel->weixinChatButtonLeading()->firstItem()->frame().minX(), c.chat, 1e-9);
    }
}

TEST_F(SharePanelTest, SlidesInAndOutAndIsTakenAway) {
    // The panel is made a child of this parent so the test can later check that closing detaches
    // it.
    auto parent = kit::make<kit::ViewController>();
    auto panel = NPLShareListViewController::make();
    panel->setShareInfo(NPLShareInfo::shareInfoWithTitle("t", "http://u"));
    parent->addChildViewController(panel);
    auto box = container(320);
    panel->showInView(box);
    EXPECT_EQ(panel->view()->frame(), box->bounds());
    // The model values are final as soon as showInView returns; only the presentation layer moves
    // during the slide.
    EXPECT_EQ(panel->shareListViewY()->constant(), 0);
    EXPECT_EQ(panel->closeButton()->alpha(), 0.8);
    // 0.6846432 is the ease-out curve's progress halfway through, so the presentation opacity is
    // 0.8 times that.
    advance(0.2);  // half of the 0.4 s slide, on the ease-out curve (0, 0, 0.58, 1)
    EXPECT_NEAR(panel->closeButton()->layer()->presentationLayer()->opacity(), 0.8 * 0.6846432,
                1e-6);
    advance(1);

    // Closing sets the list's offset to minus its height at once, but the panel counts as shown
    // until the slide-out ends.
    panel->actionCloseShare(nullptr);
    EXPECT_EQ(panel->shareListViewY()->constant(), -panel->shareListViewHeight()->constant());
    EXPECT_TRUE(panel->isShown());
    advance(0.2);  // and out again on the same curve
    EXPECT_NEAR(panel->closeButton()->layer()->presentationLayer()->opacity(),
                0.8 * (1 - 0.6846432), 1e-6);
    // After the remaining 0.2 s of the slide plus 0.1 s more, the panel is gone: not shown,
    // detached from its parent, and its constraints removed from the box.
    advance(0.2 + 0.1);
    EXPECT_FALSE(panel->isShown());
    EXPECT_FALSE(panel->parentViewController());
    EXPECT_TRUE(box->constraints().empty());
    // Neither opening nor closing sends anything to either client.
    EXPECT_TRUE(ChatShareClient::sentRequests().empty());
    EXPECT_TRUE(kit::QQShareClient::sentMessages().empty());
}

// Info holding both a picture and a URL makes the chat button send two requests. The timeline
// button sends its request to Moments, and QQ taps leave the panel open.
TEST_F(SharePanelTest, ChatButtonsSendWhatThePayloadHoldsAndCloseQQStaysOpen) {
    auto both = NPLShareInfo::shareImageInfoWithTitle("T", picture({20, 10}));
    both->setUrl("http://u");
    auto panel = show(both, true);
    panel->actionShareToWeiXinChat(nullptr);
    auto sent = ChatShareClient::sentRequests();
    ASSERT_EQ(sent.size(), 2u);  // the picture, then the page
    EXPECT_TRUE(std::holds_alternative<kit::ChatImageObject>(sent[0].message.mediaObject));
    EXPECT_TRUE(std::holds_alternative<kit::ChatWebPageObject>(sent[1].message.mediaObject));
    advance(1);
    EXPECT_FALSE(panel->isShown());

    auto page = show(NPLShareInfo::shareInfoWithTitle("T", "http://u"), true);
    page->actionShareToWeiXinTimeLine(nullptr);
    // The sent requests add up across panels: 2 from the first panel plus 1 here.
    ASSERT_EQ(ChatShareClient::sentRequests().size(), 3u);
    EXPECT_EQ(ChatShareClient::sentRequests().back().scene, kit::ChatScene::Moments);

    auto qq = show(NPLShareInfo::shareInfoWithTitle("T", "http://u"), true);
    // Each of the two taps sends its own QQ message; neither tap closes the panel.
    qq->actionShareToQQ(nullptr);
    qq->actionShareToQQ(nullptr);
    advance(1);
    EXPECT_EQ(kit::QQShareClient::sentMessages().size(), 2u);
    EXPECT_TRUE(qq->isShown());
}

// The article page opens one panel however fast it is tapped, and makes a new one once the old one
// has closed.
TEST_F(SharePanelTest, ArticlePageSharesItsLinkWithSOneAppendedInOnePanel) {
    auto page = DWKDetailViewController::make();
    page->setUrlString("http://x.test/a?id=3");
    page->setTitleString("Title");  // before the view: shown once it loads
    page->view()->setFrame({0, 0, 320, 568});
    EXPECT_EQ(page->titleLabel()->text(), "Title");
    // Both taps come before any time passes, yet only one child panel appears.
    page->actionShare(nullptr);
    page->actionShare(nullptr);  // a second quick tap
    advance(1);
    ASSERT_EQ(page->childViewControllers().size(), 1u);
    auto panel = page->sharePanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isShowShareToQQ());
    // "?s=1" is appended to the whole URL as set, existing query included.
    EXPECT_EQ(panel->shareInfo()->url(), "http://x.test/a?id=3?s=1");
    EXPECT_EQ(panel->shareInfo()->title(), "Title");
    panel->actionShareToWeiXinChat(nullptr);
    advance(1);
    // Sharing to chat closes the panel and removes it from the page's children.
    EXPECT_TRUE(page->childViewControllers().empty());
    page->actionShare(nullptr);  // closed: a new one
    EXPECT_NE(page->sharePanel(), panel);
}

// A 375×667 snapshot becomes a 391×771 card: an 8-point white frame on each side (391 − 375 = 16),
// and 104 points more height for the strip and the mark.
TEST_F(SharePanelTest, ShareCardFramesTheSnapshotWithTheMark) {
    const kit::ImagePtr snapshot = picture({375, 667}, kit::Color::blue());
    const kit::ImagePtr card = NPLQRInfo::imageWithQRUrl(*snapshot, "http://ignored");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->size(), (kit::Size{391, 771}));
    EXPECT_EQ(card->scale(), kit::screenScale());
    // (10,10) lies inside the snapshot, which starts 8 points in; x = 4 lies in the frame at any
    // height.
    EXPECT_EQ(card->colorAtPoint({10, 10}), kit::Color::blue());
    EXPECT_EQ(card->colorAtPoint({4, 400}), kit::Color::white());  // the frame
    EXPECT_EQ(card->colorAtPoint({4, 676}), kit::Color::white());  // the strip above the mark
    EXPECT_EQ(card->colorAtPixel(0, 0), kit::Color::black());      // outside the rounding
    const kit::ImagePtr mark = kit::Image::named("screen_mark");
    ASSERT_TRUE(mark);
    // The mark at its own size, centred 4 points below the snapshot: its opaque points match.
    const kit::Point markAt{(391 - mark->size().width) / 2, 667 + 12};
    int matched = 0;
    // The mark's middle row is sampled at x + 0.25. Points that are not fully opaque are skipped,
    // because on the card they blend with the white behind them. `matched` ensures at least one
    // point was really compared.
    for (double x = 0.25; x < mark->size().width; x += 1) {
        const kit::Point p{x, mark->size().height / 2};
        if (mark->colorAtPoint(p).a < 1) continue;
        EXPECT_EQ(card->colorAtPoint(markAt + p), mark->colorAtPoint(p)) << x;
        ++matched;
    }
    EXPECT_GT(matched, 0);
}

// The screenshot screen builds its card when shown, pops it with a scale animation, and offers a
// share panel without QQ.
TEST_F(SharePanelTest, ScreenshotScreenPopsTheCardAndSharesItWithoutQQ) {
    auto screen = NPLShareScreenshotViewController::make();
    screen->setScreenshot(picture({375, 667}, kit::Color::blue()));
    auto box = container(375);
    screen->showInView(box);
    ASSERT_TRUE(screen->screenshotWithQRInfoImage());
    EXPECT_EQ(screen->screenshotImageView()->image(), screen->screenshotWithQRInfoImage());
    EXPECT_TRUE(screen->screenshotImageView()->layer()->animationForKey("scaleScreenshot"));
    // At 0.25 × 0.625 s into the scale animation, the presentation scale reads 0.875.
    advance(0.25 * 0.625);
    EXPECT_NEAR(screen->screenshotImageView()->layer()->presentationLayer()->transform().scaleX,
                0.875, 1e-6);
    advance(1);

    screen->actionShare(nullptr);
    screen->actionShare(nullptr);  // a second quick tap
    // The second tap adds no second panel.
    ASSERT_EQ(screen->childViewControllers().size(), 1u);
    auto panel = screen->sharePanel();
    ASSERT_TRUE(panel);
    advance(1);
    EXPECT_TRUE(panel->qqButton()->isHidden());
    EXPECT_EQ(panel->shareInfo()->title(), "");
    panel->actionShareToWeiXinChat(nullptr);
    auto sent = ChatShareClient::sentRequests();
    ASSERT_EQ(sent.size(), 1u);
    // std::get fails the test with an exception if the first request is not an image. The image
    // data must be the card's JPEG at quality 1.0.
    const auto& data = std::get<kit::ChatImageObject>(sent[0].message.mediaObject).imageData;
    EXPECT_EQ(data, screen->screenshotWithQRInfoImage()->jpegData(1.0));

    // Close with a panel open takes both away.
    screen->actionShare(nullptr);
    advance(1);
    screen->actionClose(nullptr);
    EXPECT_FALSE(screen->isShown());
    EXPECT_FALSE(screen->sharePanel()->view()->window());
    EXPECT_TRUE(box->subviews().empty());
}

// For each screen, the app and services start over, the main screen is set to that size at scale 2
// with that idiom, and the page is pushed. The hint with tag 1000 is hidden on the 320×480 phone
// and on the pad, and shown on the 375×667 phone.
TEST_F(SharePanelTest, ShareAppPageOffersTheDownloadPageInOnePanelOverTheWindow) {
    struct Case {
        kit::Size screen;
        kit::UserInterfaceIdiom idiom;
        bool hintHidden;
    };
    for (const Case& c : {Case{{320, 480}, kit::UserInterfaceIdiom::Phone, true},
                          Case{{768, 1024}, kit::UserInterfaceIdiom::Pad, true},
                          Case{{375, 667}, kit::UserInterfaceIdiom::Phone, false}}) {
        kit::Application::shared().reset();
        resetServices();
        kit::Screen::main().configure(c.screen, 2, c.idiom);
        auto delegate = launchToHomeMenu();
        auto page = JGPShareAppViewController::make();
        delegate->nav()->pushViewController(page, false);
        settle();
        const kit::ViewPtr hint = page->view()->viewWithTag(1000);
        ASSERT_TRUE(hint) << c.screen.height;
        EXPECT_EQ(hint->isHidden(), c.hintHidden) << c.screen.height;
    }
    // After the loop the last configuration, the 375×667 phone, is current, and its page is on
    // top.
    auto delegate = AppDelegate::current();
    auto page =
        std::dynamic_pointer_cast<JGPShareAppViewController>(delegate->nav()->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->navigationItem()->rightBarButtonItem()->customView(), page->shareButton());
    EXPECT_EQ(page->shareButton()->frame().size, (kit::Size{50, 40}));
    EXPECT_EQ(page->shareButton()->imageForState(kit::ControlState::Normal),
              kit::Image::named("share_icon"));

    // The real button tap goes through the same share action as actionShare.
    page->shareButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    auto first = page->shareViewController();
    page->actionShare(nullptr);  // while it shows: the same panel
    EXPECT_EQ(page->shareViewController(), first);
    ASSERT_TRUE(first);
    // The panel is added to the app's window, not to the page's view.
    EXPECT_EQ(first->view()->superview(), delegate->window());
    EXPECT_TRUE(first->isShowShareToQQ());
    EXPECT_EQ(first->shareInfo()->title(), "咕噜咚咚-饭局互动必备神器");
    EXPECT_EQ(first->shareInfo()->url(), kit::BuildSettings::value("kAppDownloadPageUrl"));
    // Once the first panel has closed, the next share makes a new panel with the same download
    // URL.
    first->actionCloseShare(nullptr);
    advance(1);
    page->actionShare(nullptr);
    ASSERT_TRUE(page->shareViewController());
    EXPECT_NE(page->shareViewController(), first);
    EXPECT_EQ(page->shareViewController()->shareInfo()->url(), first->shareInfo()->url());
}

// Every listed name must resolve through Image::named.
TEST(ShareImages, EveryNamedImageOfTheFeedAndSharingResolves) {
    for (const char* name :
         {"dinner_bg", "qmvd", "red_bag_back", "red_bag_back_press", "share_icon",
          "share_weixin_chat", "share_weixin_timeline", "share_qq", "screen_mark",
          "screenshot_share", "screenshot_close", "share_app_poster", "share_app_tip", "icon"}) {
        EXPECT_TRUE(kit::Image::named(name)) << name;
    }
}

}  // namespace
