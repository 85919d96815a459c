// Shared pieces of the request-layer tests: a fixture with a fresh app home, a running fake server
// that plays the app server, the registry started over, and the console lines and toasts caught;
// a test operation and a requestor that records its call-backs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppConfigurationManager.h"
#include "kit/foundation/bundle.h"
#include "kit/foundation/key_store.h"
#include "kit/foundation/log.h"
#include "kit/foundation/runloop.h"
#include "net/CommonOperation.h"
#include "net/Requestor.h"
#include "net/RequestorAssistant.h"
#include "support/app_home.h"
#include "support/fake_server.h"

namespace nettest {

// An operation of the tests: an action under the app server, extra parameters, optional files;
// its result is the reply's "body".
class TestOperation : public CommonOperation {
  public:
    static constexpr const char* kCallback = "operation:testDidFinish:result:";

    explicit TestOperation(kit::MakeKey key, std::string action = "test", bool normalPost = false)
        : CommonOperation(key) {
        setAction(std::move(action));
        setIsNormalPost(normalPost);
        setProtocolMethod(kCallback);
    }

    ParamDict paramDict() override {
        ParamDict params = CommonOperation::paramDict();
        for (const auto& [name, value] : extra) params.set(name, value);
        return params;
    }
    std::optional<std::vector<FileParam>> fileParamList() override { return files; }
    void generateResponse(const kit::Json* reply) override {
        ++generateCount;
        generatedWithNil = reply == nullptr;
        if (reply && reply->is_object() && reply->contains("body")) {
            result = std::make_shared<kit::Json>((*reply)["body"]);
        }
    }
    std::optional<CallbackInvocation> callbackInvocationOnObject(
        const std::shared_ptr<Requestor>& requestor) override {
        return invocationOnTarget(requestor, protocolMethod(), {result});
    }

    ParamDict extra;
    std::optional<std::vector<FileParam>> files;
    int generateCount = 0;
    bool generatedWithNil = false;
    std::shared_ptr<kit::Json> result;
};

// Records every call-back of TestOperation::kCallback.
class RecordingRequestor : public Requestor {
  public:
    struct Call {
        std::shared_ptr<CommonOperation> operation;
        kit::OptError error;
        std::shared_ptr<kit::Json> result;
        uint64_t referenceNumber = 0;
    };

    RecordingRequestor() {
        registerCallback(TestOperation::kCallback, &RecordingRequestor::operationTestDidFinish);
    }

    void operationTestDidFinish(const std::shared_ptr<CommonOperation>& operation,
                                const kit::OptError& error, std::shared_ptr<kit::Json> result) {
        calls.push_back({operation, error, result, operation ? operation->referenceNumber() : 0});
        if (onCall) onCall(calls.back());
    }

    // Registers any handler by hand (for call-backs of the wrong shape).
    void addHandler(const std::string& selector, std::size_t numberOfArguments, Handler handler) {
        registerCallback(selector, numberOfArguments, std::move(handler));
    }

    std::vector<Call> calls;
    std::function<void(const Call&)> onCall;
};

// A requestor with no call-backs at all.
class SilentRequestor : public Requestor {};

class RequestLayerTest : public pgtest::AppHomeTest {
  protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        server_ = std::make_unique<pgtest::FakeServer>(defaultKey());
        ASSERT_TRUE(server_->start());
        kit::BuildSettings::overrideForTesting("kDefaultApiBaseUrl", server_->apiBaseUrl());
        AppConfigurationManager::sharedInstance()->setAppID("100");
        AppConfigurationManager::sharedInstance()->assignImei();
        kit::setLogSinkForTesting([this](const std::string& line) { logLines_.push_back(line); });
        CommonOperation::setPromptHandler(
            [this](const std::string& message) { toasts_.push_back(message); });
        RequestorAssistant::prepare();
    }

    void TearDown() override {
        RequestorAssistant::prepare();  // drops (and so cancels) whatever is still registered
        server_->stop();
        CommonOperation::setPromptHandler(nullptr);
        kit::setLogSinkForTesting(nullptr);
        AppHomeTest::TearDown();
    }

    static std::string defaultKey() { return kit::BuildSettings::value("kDefaultRequestKey"); }
    static std::string storedKey() { return kit::KeyStore::shared()->get("skey").value_or(""); }
    static std::string imei() {
        return AppConfigurationManager::sharedInstance()->getImei().value_or("");
    }

    bool waitFor(const std::function<bool()>& done, double seconds = 10.0) {
        return kit::RunLoop::main().runUntil(done, seconds);
    }
    // Waits until the server has recorded `n` requests in all.
    bool waitForRequests(std::size_t n) {
        return waitFor([&] { return server_->requestCount() >= n; });
    }

    // Sends a test operation for the requestor and waits for its call-back.
    std::shared_ptr<TestOperation> sendAndWait(const std::shared_ptr<RecordingRequestor>& requestor,
                                               std::shared_ptr<TestOperation> operation) {
        const std::size_t before = requestor->calls.size();
        EXPECT_TRUE(RequestorAssistant::sendOperation(operation, requestor).has_value());
        EXPECT_TRUE(waitFor([&] { return requestor->calls.size() > before; }));
        return operation;
    }

    std::unique_ptr<pgtest::FakeServer> server_;
    std::vector<std::string> logLines_;
    std::vector<std::string> toasts_;
};

}  // namespace nettest
