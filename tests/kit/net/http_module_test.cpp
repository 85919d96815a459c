// libcurl comes with the HTTP module, loaded with the first address read or request started, or in
// the background. Each case runs in a fresh process, where the module is not loaded yet.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "kit/foundation/module.h"
#include "kit/net/http_client.h"
#include "kit/net/http_module_loader.h"
#include "kit/net/url.h"

namespace {

bool readsExampleAddress() {
    auto url = kit::Url::parseHttp("HTTP://Example.COM/a");
    return url && url->text == "http://example.com/a";
}

TEST(HttpModuleTest, AddressesReadWhileTheModuleLoadsWaitForIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kit::loadHttpModuleInBackground();
            std::vector<std::future<bool>> readers;
            for (int i = 0; i < 4; ++i)
                readers.push_back(std::async(std::launch::async, readsExampleAddress));
            int read = readsExampleAddress() ? 1 : 0;
            for (auto& reader : readers) read += reader.get() ? 1 : 0;
            std::exit(read);
        },
        ::testing::ExitedWithCode(5), "^$");
}

// Without the module no address is read and every request fails with the module's error, which
// names its file; the console says why once.
TEST(HttpModuleTest, WithoutTheModuleRequestsFailWithItsErrorAndTheConsoleSaysWhyOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kit::setModulesDirForTesting(::testing::TempDir() + "/no-modules-here");
            if (kit::Url::parse("http://127.0.0.1/a")) std::exit(1);
            std::vector<std::future<kit::HttpResult>> results;
            for (int i = 0; i < 2; ++i) {
                auto done = std::make_shared<std::promise<kit::HttpResult>>();
                results.push_back(done->get_future());
                kit::HttpRequest request;
                request.url = "http://127.0.0.1:9/r" + std::to_string(i);
                kit::HttpTask::fetch(
                    request, [done](const kit::HttpResult& r) { done->set_value(r); },
                    kit::CompletionQueue::background);
            }
            for (auto& result : results) {
                if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
                    std::exit(2);  // never told
                const kit::HttpResult r = result.get();
                if (r.response || !r.error) std::exit(3);
                if (r.error->domain != kit::kModuleErrorDomain ||
                    r.error->code != kit::kModuleErrorNotLoaded ||
                    r.error->description.find("libpartygame-http.so") == std::string::npos)
                    std::exit(4);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^the network can't be reached: .*libpartygame-http\\.so[^\n]*\n$");
}

}  // namespace
