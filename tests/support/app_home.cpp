/*
 * Gives each test its own app home. SetUp makes a fresh temporary folder with mkdtemp, resets the
 * shared instances and roots kit::AppHome there. TearDown drops shared instances, build-setting
 * overrides, the random source and the root, then deletes the folder.
 */
#include "support/app_home.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "kit/foundation/app_home.h"
#include "kit/foundation/bundle.h"
#include "kit/foundation/random.h"
#include "kit/foundation/shared_instance.h"

namespace pgtest {

void AppHomeTest::SetUp() {
    VirtualTimeTest::SetUp();
    std::string base = std::filesystem::temp_directory_path().string() + "/pg-home-XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy
    // of the path.
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    ASSERT_NE(::mkdtemp(buf.data()), nullptr);
    home_ = buf.data();
    kit::resetSharedInstances();
    kit::AppHome::setRoot(home_);
}

void AppHomeTest::TearDown() {
    VirtualTimeTest::TearDown();
    kit::resetSharedInstances();
    kit::BuildSettings::clearOverridesForTesting();
    kit::setRandomSourceForTesting(nullptr);
    kit::AppHome::setRoot({});
    // home_ stays empty if the mkdtemp assertion failed, and then nothing is removed.
    if (!home_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }
}

void AppHomeTest::restart() {
    kit::resetSharedInstances();
}

}  // namespace pgtest
