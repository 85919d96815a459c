// The request registry: reference numbers, call-backs, re-sends after a refused key and their
// bound, held operations, and who keeps what alive.
#include <gtest/gtest.h>

#include <string>

#include "request_test_support.h"

namespace {

using nettest::RecordingRequestor;
using nettest::RequestLayerTest;
using nettest::TestOperation;

class RegistryTest : public RequestLayerTest {
  protected:
    std::shared_ptr<RequestorAssistant> registry() { return RequestorAssistant::sharedInstance(); }
};

TEST_F(RegistryTest, ReferenceNumbersCountFromOneAndReSendsTakeTheNext) {
    server_->script("/api/a", pgtest::FakeReply::success());
    server_->scriptOnce("/api/b", pgtest::FakeReply::ret(801));
    server_->script("/api/b", pgtest::FakeReply::success());
    auto requestor = std::make_shared<RecordingRequestor>();
    auto a = kit::make<TestOperation>("a");
    auto b = kit::make<TestOperation>("b");
    EXPECT_EQ(RequestorAssistant::sendOperation(a, requestor), 1u);
    EXPECT_EQ(RequestorAssistant::sendOperation(b, requestor), 2u);
    EXPECT_EQ(RequestorAssistant::getCommonOperationWithNumber(2), b);
    EXPECT_EQ(RequestorAssistant::getCommonOperationWithNumber(9), nullptr);
    // One entry for the requestor, with both operations.
    EXPECT_EQ(registry()->requestorCount(), 1u);
    EXPECT_EQ(registry()->registeredOperationCount(), 2u);

    ASSERT_TRUE(waitFor([&] { return requestor->calls.size() == 2; }));
    EXPECT_EQ(b->referenceNumber(), 3u);
    for (const auto& call : requestor->calls) {
        EXPECT_FALSE(call.error.has_value());
    }
    EXPECT_EQ(registry()->registeredOperationCount(), 0u);
    EXPECT_EQ(registry()->requestorCount(), 0u);

    RequestorAssistant::prepare();
    EXPECT_EQ(RequestorAssistant::sendOperation(kit::make<TestOperation>("a"), nullptr), 1u);
}

TEST_F(RegistryTest, RegisteringDirectly) {
    auto requestor = std::make_shared<RecordingRequestor>();
    EXPECT_EQ(registry()->addRequesotr(requestor, nullptr), std::nullopt);
    auto operation = kit::make<TestOperation>();
    EXPECT_EQ(registry()->addRequesotr(requestor, operation), 1u);
    EXPECT_EQ(operation->referenceNumber(), 1u);
    registry()->removeOperation(operation);
    EXPECT_EQ(RequestorAssistant::getCommonOperationWithNumber(1), nullptr);
    EXPECT_EQ(registry()->requestorCount(), 0u);
}

// A reply that refuses the key and issues a new one: the same operation goes again, its token
// made with the new key, and the requestor hears only the final answer.
TEST_F(RegistryTest, KeyRenewalReSendsWithTheNewKey) {
    const std::string newKey = "RenewedKey0123456789+/abcdefghijklmnopqrstuvwxyz";
    for (long code : {801L, -11L}) {
        SCOPED_TRACE(code);
        server_->clearRequests();
        server_->scriptOnce("/api/list",
                            pgtest::FakeReply::ret(code, newKey + std::to_string(code)));
        server_->script("/api/list", pgtest::FakeReply::success({{"page", 1}}));
        auto requestor = std::make_shared<RecordingRequestor>();
        auto operation = kit::make<TestOperation>("list");
        operation->extra.set("page", "1");
        sendAndWait(requestor, operation);

        auto requests = server_->requestsTo("/api/list");
        ASSERT_EQ(requests.size(), 2u);
        ASSERT_TRUE(requests[0].token.has_value());
        ASSERT_TRUE(requests[1].token.has_value());
        const std::string renewed = newKey + std::to_string(code);
        EXPECT_EQ(requests[1].token->key, renewed);
        EXPECT_EQ(requests[1].fields[0].value.rfind(renewed + renewed.substr(0, 6), 0), 0u);
        EXPECT_TRUE(requests[1].token->deciphered) << requests[1].token->problem;
        EXPECT_EQ(requests[1].token->plainText, requests[0].token->plainText);
        EXPECT_EQ(storedKey(), renewed);

        ASSERT_EQ(requestor->calls.size(), 1u);
        EXPECT_FALSE(requestor->calls[0].error.has_value());
        ASSERT_NE(requestor->calls[0].result, nullptr);
        EXPECT_EQ(*requestor->calls[0].result, (kit::Json{{"page", 1}}));
        EXPECT_EQ(requestor->calls[0].referenceNumber, operation->referenceNumber());
    }
    // The key never reached the console.
    for (const auto& line : logLines_) {
        EXPECT_EQ(line.find(newKey), std::string::npos);
    }
}

// Without a new key the operation goes again with the same key; after a few refusals in a row the
// requestor gets the last one.
TEST_F(RegistryTest, ReSendsAreBounded) {
    struct Case {
        const char* label;
        bool renewEachTime;
    };
    for (const Case c : {Case{"same key", false}, Case{"a new key every time", true}}) {
        SCOPED_TRACE(c.label);
        server_->clearRequests();
        server_->clearScripts();
        for (int i = 0; i < 10; ++i) {
            server_->scriptOnce("/api/r", c.renewEachTime
                                              ? pgtest::FakeReply::ret(801, "K" + std::to_string(i))
                                              : pgtest::FakeReply::ret(801));
        }
        const std::string keyBefore = c.renewEachTime ? storedKey() : defaultKey();
        auto requestor = std::make_shared<RecordingRequestor>();
        sendAndWait(requestor, kit::make<TestOperation>("r"));

        const auto requests = server_->requestsTo("/api/r");
        EXPECT_EQ(requests.size(), 4u);  // the first and three re-sends
        ASSERT_EQ(requestor->calls.size(), 1u);
        ASSERT_TRUE(requestor->calls[0].error.has_value());
        EXPECT_EQ(requestor->calls[0].error->domain, "api.forum.error");
        EXPECT_EQ(requestor->calls[0].error->code, 801);
        if (!c.renewEachTime) {
            for (const auto& r : requests) {
                ASSERT_TRUE(r.token.has_value());
                EXPECT_EQ(r.token->key, keyBefore);
            }
        }
        EXPECT_EQ(registry()->registeredOperationCount(), 0u);
    }

    // The count is per run of refusals: an operation answered in between starts afresh.
    server_->clearScripts();
    server_->clearRequests();
    server_->scriptOnce("/api/r", pgtest::FakeReply::ret(801));
    server_->scriptOnce("/api/r", pgtest::FakeReply::ret(801));
    server_->scriptOnce("/api/r", pgtest::FakeReply::success());
    server_->scriptOnce("/api/r", pgtest::FakeReply::ret(801));
    server_->scriptOnce("/api/r", pgtest::FakeReply::ret(801));
    server_->scriptOnce("/api/r", pgtest::FakeReply::success());
    auto requestor = std::make_shared<RecordingRequestor>();
    auto operation = kit::make<TestOperation>("r");
    sendAndWait(requestor, operation);
    sendAndWait(requestor, operation);
    EXPECT_EQ(server_->requestCount("/api/r"), 6u);
    ASSERT_EQ(requestor->calls.size(), 2u);
    EXPECT_FALSE(requestor->calls[1].error.has_value());
}

TEST_F(RegistryTest, LoginStateHoldsTheOperationAndItsRequestor) {
    server_->script("/api/login", pgtest::FakeReply::ret(9));
    server_->script("/api/after", pgtest::FakeReply::success());
    auto requestor = std::make_shared<RecordingRequestor>();
    std::weak_ptr<RecordingRequestor> weak = requestor;
    auto operation = kit::make<TestOperation>("login");
    ASSERT_TRUE(RequestorAssistant::sendOperation(operation, requestor));
    ASSERT_TRUE(waitFor([&] { return operation->errorMessage().has_value(); }));
    EXPECT_EQ(operation->errorMessage()->code, 9);
    EXPECT_TRUE(requestor->calls.empty());
    EXPECT_EQ(registry()->registeredOperationCount(), 1u);
    EXPECT_EQ(server_->requestCount("/api/login"), 1u);

    // Not when the operation should not retry: then the requestor hears code 9.
    auto once = kit::make<TestOperation>("login");
    once->setShouldRetry(false);
    sendAndWait(requestor, once);
    ASSERT_EQ(requestor->calls.size(), 1u);
    ASSERT_TRUE(requestor->calls[0].error.has_value());
    EXPECT_EQ(requestor->calls[0].error->code, 9);

    requestor.reset();
    EXPECT_FALSE(weak.expired());
}

TEST_F(RegistryTest, WithoutRequestorNobodyIsCalled) {
    server_->script("/api/n", pgtest::FakeReply::success());
    auto operation = kit::make<TestOperation>("n");
    std::weak_ptr<TestOperation> weak = operation;
    ASSERT_TRUE(RequestorAssistant::sendOperation(operation, nullptr));
    operation.reset();
    ASSERT_TRUE(waitFor([&] { return weak.expired(); }));
    EXPECT_EQ(registry()->registeredOperationCount(), 0u);
    EXPECT_TRUE(logLines_.empty());
}

TEST_F(RegistryTest, ConnectionFailureIsNotReSent) {
    auto requestor = std::make_shared<RecordingRequestor>();
    server_->script("/api/broken", pgtest::FakeReply::closeMidBody("{\"ret\"", 64));
    sendAndWait(requestor, kit::make<TestOperation>("broken"));
    EXPECT_EQ(server_->requestCount("/api/broken"), 1u);
    ASSERT_EQ(requestor->calls.size(), 1u);
    ASSERT_TRUE(requestor->calls[0].error.has_value());
    EXPECT_EQ(requestor->calls[0].error->domain, kit::kUrlErrorDomain);
}

// An operation that cannot start is not registered, and neither it nor its requestor is held.
TEST_F(RegistryTest, OperationsThatDoNotStartAreNotRegistered) {
    kit::BuildSettings::overrideForTesting("kDefaultApiBaseUrl", "");
    auto requestor = std::make_shared<RecordingRequestor>();
    std::weak_ptr<RecordingRequestor> weakRequestor = requestor;
    auto operation = kit::make<TestOperation>("");
    std::weak_ptr<TestOperation> weakOperation = operation;
    EXPECT_EQ(RequestorAssistant::sendOperation(operation, requestor), std::nullopt);
    EXPECT_EQ(registry()->registeredOperationCount(), 0u);
    EXPECT_EQ(registry()->requestorCount(), 0u);
    EXPECT_EQ(registry()->nextRef(), 1u);
    operation.reset();
    requestor.reset();
    EXPECT_TRUE(weakOperation.expired());
    EXPECT_TRUE(weakRequestor.expired());
}

// The registry alone holds a closed screen and its operation: the call-back still arrives, the
// re-send still happens, and both go away only after the call-back has returned.
TEST_F(RegistryTest, RegistryKeepsOperationAndRequestorAliveUntilTheCallBackReturns) {
    server_->scriptOnce("/api/x", pgtest::FakeReply::ret(801, "AnotherKey"));
    server_->script("/api/x", pgtest::FakeReply::success({{"ok", true}}));
    auto requestor = std::make_shared<RecordingRequestor>();
    std::weak_ptr<RecordingRequestor> weakRequestor = requestor;
    auto operation = kit::make<TestOperation>("x");
    std::weak_ptr<TestOperation> weakOperation = operation;
    bool aliveDuringCallBack = false;
    requestor->onCall = [&](const RecordingRequestor::Call& call) {
        // The screen drops everything it can reach from inside its call-back.
        RequestorAssistant::sharedInstance()->cancelAllOperationOfRequestor(weakRequestor.lock());
        aliveDuringCallBack = !weakRequestor.expired() && !weakOperation.expired() &&
                              call.operation == weakOperation.lock();
    };
    ASSERT_TRUE(RequestorAssistant::sendOperation(operation, requestor));
    operation.reset();
    requestor.reset();
    ASSERT_TRUE(waitFor([&] { return weakRequestor.expired(); }));
    EXPECT_TRUE(aliveDuringCallBack);
    EXPECT_TRUE(weakOperation.expired());
    EXPECT_EQ(server_->requestCount("/api/x"), 2u);
    EXPECT_EQ(registry()->registeredOperationCount(), 0u);
}

TEST_F(RegistryTest, CancelAllOfARequestor) {
    server_->script("/api/h", pgtest::FakeReply::hang());
    auto requestor = std::make_shared<RecordingRequestor>();
    std::weak_ptr<RecordingRequestor> weak = requestor;
    ASSERT_TRUE(RequestorAssistant::sendOperation(kit::make<TestOperation>("h"), requestor));
    ASSERT_TRUE(RequestorAssistant::sendOperation(kit::make<TestOperation>("h"), requestor));
    auto other = std::make_shared<RecordingRequestor>();
    ASSERT_TRUE(RequestorAssistant::sendOperation(kit::make<TestOperation>("h"), other));
    ASSERT_TRUE(waitForRequests(3));

    registry()->cancelAllOperationOfRequestor(nullptr);
    EXPECT_EQ(registry()->registeredOperationCount(), 3u);
    registry()->cancelAllOperationOfRequestor(requestor);
    EXPECT_EQ(registry()->registeredOperationCount(), 1u);
    EXPECT_EQ(registry()->requestorCount(), 1u);
    requestor.reset();
    EXPECT_TRUE(weak.expired());

    server_->script("/api/h", pgtest::FakeReply::success());
    server_->releaseHangingReplies();
    ASSERT_TRUE(waitFor([&] { return other->calls.size() == 1; }));
    EXPECT_EQ(registry()->registeredOperationCount(), 0u);
}

}  // namespace
