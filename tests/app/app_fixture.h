// Fixture of the app-core tests: a temporary app home on virtual time, a fresh application on a
// 320 × 568 screen at scale 2, every feature connected as the program connects them, and the
// service stand-ins, singletons and alerts starting over.
// No app server is configured (a test that wants one points the build settings at a fake server),
// so a launch asks for no ads and the start-up screen hands over on the next turn of the main
// queue.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppConfigurationManager.h"
#include "app/AppDelegate.h"
#include "app/AppFeatures.h"
#include "app/PlatformInfo.h"
#include "app/PushNotoficationManager.h"
#include "kit/foundation/bundle.h"
#include "kit/foundation/runloop.h"
#include "kit/net/http_client.h"
#include "kit/services/chat_share.h"
#include "kit/services/push_client.h"
#include "kit/services/qq_share.h"
#include "kit/services/usage_stats.h"
#include "kit/ui/alert_view.h"
#include "kit/ui/application.h"
#include "kit/ui/screen.h"
#include "launchad/RWLaunchManager.h"
#include "launchad/RWStartUpADViewController.h"
#include "support/app_home.h"

namespace apptest {

class AppFixture : public pgtest::AppHomeTest {
  protected:
    void SetUp() override {
        pgtest::AppHomeTest::SetUp();
        kit::Application::shared().reset();
        kit::Screen::main().configure({320, 568}, 2, kit::UserInterfaceIdiom::Phone);
        kit::BuildSettings::overrideForTesting("kDefaultApiBaseUrl", "");
        resetServices();
        connectAppFeatures();
    }

    void TearDown() override {
        kit::AlertView::dismissAll();
        kit::Application::shared().reset();
        resetServices();
        kit::Screen::main().configure({320, 568}, 2, kit::UserInterfaceIdiom::Phone);
        pgtest::AppHomeTest::TearDown();
    }

    static void resetServices() {
        kit::resetSharedInstances();
        AppDelegate::setSystemVersionForTesting("");
    }

    // Makes an AppDelegate the application's delegate and runs the first half of start-up.
    std::shared_ptr<AppDelegate> launch(const kit::Json& options = kit::Json::object()) {
        auto delegate = kit::make<AppDelegate>();
        kit::Application::shared().setDelegate(delegate);
        kit::Application::shared().launch(options);
        return delegate;
    }

    // Launches and lets the start-up screen hand over to the home menu. With an app server
    // configured the screen waits (in real time) for its ad list, and an ad it shows is skipped.
    std::shared_ptr<AppDelegate> launchToHomeMenu(const kit::Json& options = kit::Json::object()) {
        auto delegate = launch(options);
        settle();
        kit::RunLoop::main().runUntil(
            [&] {
                const auto& stack = delegate->nav()->viewControllers();
                auto screen = stack.empty() ? nullptr
                                            : std::dynamic_pointer_cast<RWStartUpADViewController>(
                                                  stack.front());
                if (!screen) return true;
                if (screen->launchStarInfo()) screen->actionCancelAD(nullptr);
                // The wait for a list that does not come ends at its limit.
                if (kit::isNetworkIdle()) clock().advance(RWLaunchManager::kWaitPollInterval);
                settle();
                return false;
            },
            10.0);
        return delegate;
    }

    void settle() {
        clock().settle();
        kit::Application::shared().layoutIfNeeded();
    }

    static std::vector<std::string> pageViewEvents() {
        std::vector<std::string> events;
        for (const kit::ServiceCall& call : kit::UsageStats::shared().callLog().calls()) {
            if (call.name == "beginLogPageView") {
                events.push_back("begin " + call.args["name"].get<std::string>());
            } else if (call.name == "endLogPageView") {
                events.push_back("end " + call.args["name"].get<std::string>());
            }
        }
        return events;
    }
};

}  // namespace apptest
