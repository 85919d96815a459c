// Shared pieces of the kit/net tests: a delegate that records what a task tells, and a fixture
// with a running fake server.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/runloop.h"
#include "kit/net/http_client.h"
#include "support/fake_server.h"
#include "support/virtual_time.h"

namespace nettest {

struct Recorder : kit::HttpTaskDelegate {
    std::vector<std::string> events;  // "response", "data", "finish", "fail"
    std::optional<kit::HttpResponse> response;
    std::string body;
    std::optional<kit::Error> error;
    int64_t lastTotalWritten = 0;
    std::function<void(kit::HttpTask&)> onResponse;

    bool done() const {
        return !events.empty() && (events.back() == "finish" || events.back() == "fail");
    }

    void httpTaskDidReceiveResponse(kit::HttpTask& task, const kit::HttpResponse& r) override {
        events.push_back("response");
        response = r;
        if (onResponse) onResponse(task);
    }
    void httpTaskDidReceiveData(kit::HttpTask&, const std::string& data) override {
        if (events.empty() || events.back() != "data") events.push_back("data");
        body += data;
    }
    void httpTaskDidSendBodyData(kit::HttpTask&, int64_t, int64_t total, int64_t) override {
        lastTotalWritten = total;
    }
    void httpTaskDidFinish(kit::HttpTask&) override { events.push_back("finish"); }
    void httpTaskDidFail(kit::HttpTask&, const kit::Error& e) override {
        events.push_back("fail");
        error = e;
    }
};

class ServerTest : public pgtest::VirtualTimeTest {
  protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        ASSERT_TRUE(server_.start());
    }
    void TearDown() override {
        server_.stop();
        VirtualTimeTest::TearDown();
    }

    bool waitFor(const std::function<bool()>& done) {
        return kit::RunLoop::main().runUntil(done, 5.0);
    }

    kit::HttpRequest get(std::string_view path) {
        kit::HttpRequest r;
        r.url = server_.url(path);
        return r;
    }

    // Starts the request, checks that nothing was told inside the call, and waits for its end.
    std::shared_ptr<Recorder> run(kit::HttpRequest request) {
        auto recorder = std::make_shared<Recorder>();
        task_ = kit::HttpTask::start(std::move(request), recorder);
        EXPECT_TRUE(recorder->events.empty());
        EXPECT_TRUE(waitFor([&] { return recorder->done(); }));
        return recorder;
    }

    pgtest::FakeServer server_;
    std::shared_ptr<kit::HttpTask> task_;
};

}  // namespace nettest
