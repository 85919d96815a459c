// Fixture of the sharing tests: the app core's fixture (which makes every shared instance anew)
// with the chat and QQ stand-ins registered, and pictures of any size and colour.
#pragma once

#include <gtest/gtest.h>

#include "kit/graphics/context.h"
#include "kit/services/chat_share.h"
#include "kit/services/qq_share.h"
#include "share/NPLShareInterface.h"
#include "tests/app/app_fixture.h"

namespace sharetest {

class ShareFixture : public apptest::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        kit::ChatShareClient::registerApp("wx-app");
        PlatformInfo::sharedInstance()->setQZoneAppID(std::string("1104"));
    }
    // A w × h-point picture of one colour at scale 1.
    static kit::ImagePtr picture(kit::Size size, const kit::Color& color = kit::Color::red()) {
        kit::ImageContext context(size, true, 1);
        context.fillRect({{0, 0}, size}, color);
        return context.image();
    }
};

}  // namespace sharetest
