#include "support/app_home.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "kit/foundation/app_home.h"
#include "kit/foundation/bundle.h"
#include "kit/foundation/device.h"
#include "kit/foundation/key_store.h"
#include "kit/foundation/random.h"
#include "kit/foundation/user_defaults.h"

namespace pgtest {

namespace {
void dropSharedStores() {
    kit::UserDefaults::resetStandardForTesting();
    kit::KeyStore::resetSharedForTesting();
    kit::Device::resetForTesting();
}
}  // namespace

void AppHomeTest::SetUp() {
    VirtualTimeTest::SetUp();
    std::string base = std::filesystem::temp_directory_path().string() + "/pg-home-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    ASSERT_NE(::mkdtemp(buf.data()), nullptr);
    home_ = buf.data();
    dropSharedStores();
    kit::AppHome::setRoot(home_);
}

void AppHomeTest::TearDown() {
    VirtualTimeTest::TearDown();
    dropSharedStores();
    kit::BuildSettings::clearOverridesForTesting();
    kit::setRandomSourceForTesting(nullptr);
    kit::AppHome::setRoot({});
    if (!home_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }
}

void AppHomeTest::restart() {
    dropSharedStores();
}

}  // namespace pgtest
