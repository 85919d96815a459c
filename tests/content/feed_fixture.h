// Fixture of the feed tests: the app launched to its home menu on virtual time (a 375 × 667
// screen, where a page holds 6 articles), with the development server on 127.0.0.1 as content
// server, reached at the shipped content server address but for its port, under the shipped
// cookie domain. Server answers arrive in real time: tests wait for them with answered().
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/JGPChooseViewController.h"
#include "content/JGPDinnerPartyViewController.h"
#include "kit/foundation/bundle.h"
#include "kit/foundation/runloop.h"
#include "kit/net/cookie_jar.h"
#include "kit/net/url.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/refresh_control.h"
#include "kit/ui/screen.h"
#include "kit/ui/web_view.h"
#include "net/RequestorAssistant.h"
#include "support/dev_server.h"
#include "tests/app/app_fixture.h"

namespace feedtest {

class FeedFixture : public apptest::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        kit::Screen::main().configure({375, 667}, 2, kit::UserInterfaceIdiom::Phone);
        kit::CookieJar::shared().removeAllCookies();
        kit::RecordingWebViewBackend::resetAllLoads();
        ASSERT_TRUE(server_.start());
        shippedContentUrl_ = kit::Url::parseHttp(kit::BuildSettings::value("kContentApiBaseUrl"));
        ASSERT_TRUE(shippedContentUrl_);
        pgtest::installAsBuildSettings(server_);
        kit::BuildSettings::overrideForTesting("kContentApiBaseUrl",
                                               shippedContentUrlOnPort(server_.port()));
    }
    void TearDown() override {
        RequestorAssistant::prepare();
        server_.stop();
        kit::CookieJar::shared().removeAllCookies();
        AppFixture::TearDown();
    }

    // Waits in real time for a server answer to have its effect.
    bool answered(const std::function<bool()>& done) {
        const bool ok = kit::RunLoop::main().runUntil(done, 10.0);
        settle();
        return ok;
    }

    // The shipped content server address (the build settings file's) with another port.
    std::string shippedContentUrlOnPort(int port) const {
        const kit::Url& shipped = *shippedContentUrl_;
        return shipped.scheme + "://" + shipped.host + ":" + std::to_string(port) + shipped.path;
    }

    // Whether every request sent has been answered (the registry holds none).
    static bool allAnswered() {
        return RequestorAssistant::sharedInstance()->registeredOperationCount() == 0;
    }

    // Launches and opens the list from the home menu; its first page is on its way.
    std::shared_ptr<JGPDinnerPartyViewController> pushList() {
        delegate_ = launchToHomeMenu();
        auto home = std::dynamic_pointer_cast<JGPChooseViewController>(
            delegate_->nav()->viewControllers().front());
        home->dinnerParty(nullptr);
        advance(1);
        auto list = std::dynamic_pointer_cast<JGPDinnerPartyViewController>(
            delegate_->nav()->topViewController());
        EXPECT_TRUE(list);
        return list;
    }

    // pushList, then waits for the first page.
    std::shared_ptr<JGPDinnerPartyViewController> openList() {
        auto list = pushList();
        if (list) {
            EXPECT_TRUE(answered([&] { return !list->contentInfoList().empty(); }));
        }
        return list;
    }

    // The list's requests as the server saw them: "page/size" each.
    std::vector<std::string> pagesAsked() const {
        std::vector<std::string> pages;
        for (const auto& r : server_.requestsTo("/cms/v1/content/list")) {
            pages.push_back(r.param("page").value_or("?") + "/" +
                            r.param("page_size").value_or("?"));
        }
        return pages;
    }

    static std::vector<int64_t> ids(const JGPDinnerPartyViewController& list) {
        std::vector<int64_t> out;
        for (const auto& item : list.contentInfoList()) out.push_back(item->contentID());
        return out;
    }

    devserver::DevServer server_;
    std::optional<kit::Url> shippedContentUrl_;
    std::shared_ptr<AppDelegate> delegate_;
};

}  // namespace feedtest
