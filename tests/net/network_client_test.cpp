// The connection client: headers, redirects, cancelling, and the request key it keeps from
// replies.
#include <gtest/gtest.h>

#include <string>

#include "kit/foundation/user_defaults.h"
#include "request_test_support.h"

namespace {

using nettest::RecordingRequestor;
using nettest::RequestLayerTest;
using nettest::TestOperation;

// Records what a client tells; optionally acts on the response head.
struct ClientRecorder : NetworkClientDelegate {
    int finishes = 0;
    std::string data;
    kit::OptError error;
    int responses = 0;
    std::function<void(NetworkClient&)> onResponse;

    void clientDidFinish(NetworkClient&, const std::string& d, const kit::OptError& e) override {
        ++finishes;
        data = d;
        error = e;
    }
    void clientDidReceiveResponse(NetworkClient& client, const kit::HttpResponse&) override {
        ++responses;
        if (onResponse) onResponse(client);
    }
};

class NetworkClientTest : public RequestLayerTest {
  protected:
    std::shared_ptr<NetworkClient> makeClient(const std::shared_ptr<ClientRecorder>& recorder) {
        auto client = kit::make<NetworkClient>();
        client->setDelegate(recorder);
        return client;
    }
};

TEST_F(NetworkClientTest, HeadersFollowTheFormDataFlagAndTheBody) {
    server_->script("/h", pgtest::FakeReply::success());
    auto recorder = std::make_shared<ClientRecorder>();
    auto client = makeClient(recorder);

    client->setIsFormData(true);
    ASSERT_EQ(client->connectWithUrl(server_->url("/h"), "abc"), 0);
    ASSERT_TRUE(waitFor([&] { return recorder->finishes == 1; }));
    client->setIsFormData(false);
    ASSERT_EQ(client->connectWithUrl(server_->url("/h"), "a=1&b=2"), 0);
    ASSERT_TRUE(waitFor([&] { return recorder->finishes == 2; }));

    auto requests = server_->requestsTo("/h");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].contentTypeIsMultipart);
    EXPECT_FALSE(requests[1].header("Content-Type").has_value());
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_TRUE(r.contentLengthMatches);
        EXPECT_EQ(r.imei, imei());
    }
    EXPECT_EQ(requests[1].body, "a=1&b=2");
    EXPECT_EQ(client->statusCode(), 200);
    EXPECT_EQ(client->responseHeader().count("Content-Type"), 1u);
}

TEST_F(NetworkClientTest, EmptyUrlStartsNothing) {
    auto recorder = std::make_shared<ClientRecorder>();
    auto client = makeClient(recorder);
    EXPECT_EQ(client->connectWithUrl("", "x"), 2);
    EXPECT_EQ(client->urlConnection(), nullptr);
    kit::RunLoop::main().runPending();
    EXPECT_EQ(recorder->finishes, 0);
    EXPECT_EQ(server_->requestCount(), 0u);
}

TEST_F(NetworkClientTest, RedirectRules) {
    server_->script("/api/target", pgtest::FakeReply::success({{"at", "target"}}));
    struct Case {
        const char* label;
        pgtest::FakeReply first;
        bool followed;
        const char* targetMethod;
    };
    const std::string target = server_->url("/api/target");
    const Case cases[] = {
        {"302 is followed (as a GET)", pgtest::FakeReply::redirect(302, target), true, "GET"},
        {"307 keeps the POST", pgtest::FakeReply::redirect(307, target), true, "POST"},
        {"404 with a Location is not a redirect", pgtest::FakeReply::notFoundWithLocation(target),
         false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server_->clearRequests();
        toasts_.clear();
        server_->scriptOnce("/api/start", c.first);
        auto requestor = std::make_shared<RecordingRequestor>();
        sendAndWait(requestor, kit::make<TestOperation>("start"));
        ASSERT_EQ(requestor->calls.size(), 1u);
        const auto& call = requestor->calls[0];
        auto atTarget = server_->requestsTo("/api/target");
        if (c.followed) {
            ASSERT_EQ(atTarget.size(), 1u);
            EXPECT_EQ(atTarget[0].method, c.targetMethod);
            EXPECT_FALSE(call.error.has_value());
            ASSERT_NE(call.result, nullptr);
            EXPECT_EQ(*call.result, (kit::Json{{"at", "target"}}));
        } else {
            EXPECT_TRUE(atTarget.empty());
            ASSERT_TRUE(call.error.has_value());
            EXPECT_EQ(call.error->domain, "rfc.http.error");
            EXPECT_EQ(call.error->code, 404);
            EXPECT_EQ(toasts_.size(), 1u);
        }
    }
}

TEST_F(NetworkClientTest, CancelReportsNothingAndDropsTheBytes) {
    // Cancelled while the server holds the reply back.
    server_->scriptOnce("/slow", pgtest::FakeReply::hangThen(pgtest::FakeReply::success()));
    auto held = std::make_shared<ClientRecorder>();
    auto heldClient = makeClient(held);
    ASSERT_EQ(heldClient->connectWithUrl(server_->url("/slow"), "x"), 0);
    ASSERT_TRUE(waitForRequests(1));
    heldClient->cancel();
    EXPECT_EQ(heldClient->urlConnection(), nullptr);
    EXPECT_TRUE(heldClient->delegate().expired());
    server_->releaseHangingReplies();

    // Cancelled once the response head has arrived: the rest of the reply is dropped.
    server_->script("/fast", pgtest::FakeReply::success({{"long", std::string(4096, 'x')}}));
    auto midway = std::make_shared<ClientRecorder>();
    midway->onResponse = [](NetworkClient& client) { client.cancel(); };
    auto midwayClient = makeClient(midway);
    ASSERT_EQ(midwayClient->connectWithUrl(server_->url("/fast"), "x"), 0);

    // A later exchange on a client of its own ends; by then the two above have had every chance
    // to report.
    auto later = std::make_shared<ClientRecorder>();
    auto laterClient = makeClient(later);
    ASSERT_TRUE(waitFor([&] { return midway->responses == 1; }));
    ASSERT_EQ(laterClient->connectWithUrl(server_->url("/fast"), "x"), 0);
    ASSERT_TRUE(waitFor([&] { return later->finishes == 1; }));
    kit::RunLoop::main().runPending();

    EXPECT_EQ(held->finishes, 0);
    EXPECT_EQ(held->responses, 0);
    EXPECT_EQ(midway->finishes, 0);
    EXPECT_TRUE(midwayClient->acceptedData().empty());
    EXPECT_TRUE(heldClient->acceptedData().empty());

    // And a cancelled client stays silent for later exchanges too.
    ASSERT_EQ(heldClient->connectWithUrl(server_->url("/fast"), "x"), 0);
    ASSERT_EQ(laterClient->connectWithUrl(server_->url("/fast"), "x"), 0);
    ASSERT_TRUE(waitFor([&] { return later->finishes == 2; }));
    ASSERT_TRUE(waitFor([&] { return heldClient->urlConnection() == nullptr; }));
    EXPECT_EQ(held->finishes, 0);
}

// An operation cancelled through the registry: no call-back, no longer registered.
TEST_F(NetworkClientTest, CancelledOperationIsNeverCalledBack) {
    server_->scriptOnce("/api/slow", pgtest::FakeReply::hangThen(pgtest::FakeReply::success()));
    server_->script("/api/fast", pgtest::FakeReply::success());
    auto requestor = std::make_shared<RecordingRequestor>();
    auto slow = kit::make<TestOperation>("slow");
    ASSERT_TRUE(RequestorAssistant::sendOperation(slow, requestor));
    ASSERT_TRUE(waitForRequests(1));
    RequestorAssistant::sharedInstance()->cancelOperation(slow);
    EXPECT_EQ(RequestorAssistant::sharedInstance()->registeredOperationCount(), 0u);
    server_->releaseHangingReplies();
    sendAndWait(requestor, kit::make<TestOperation>("fast"));
    kit::RunLoop::main().runPending();
    ASSERT_EQ(requestor->calls.size(), 1u);
    EXPECT_NE(requestor->calls[0].operation, slow);
}

TEST_F(NetworkClientTest, RequestKeyKeptFromReplies) {
    const std::string key = "NewKey+/0123456789abcdefABCDEF";
    struct Case {
        const char* label;
        pgtest::FakeReply reply;
        bool stored;
    };
    const Case cases[] = {
        {"HTTP 500 with a key", pgtest::FakeReply::serverErrorWithSkey(key + "1"), true},
        {"ret 0 with a key", pgtest::FakeReply::ret(0, key + "2"), true},
        {"empty key", pgtest::FakeReply::json({{"ret", 0}, {"skey", ""}}), false},
        {"key not a text", pgtest::FakeReply::json({{"ret", 0}, {"skey", 12345}}), false},
        {"key with a line feed", pgtest::FakeReply::json({{"ret", 0}, {"skey", "ab\ncd"}}), false},
        {"key with a carriage return", pgtest::FakeReply::json({{"ret", 0}, {"skey", "ab\rcd"}}),
         false},
        {"key with NUL", pgtest::FakeReply::json({{"ret", 0}, {"skey", std::string("ab\0cd", 5)}}),
         false},
        {"key with the boundary",
         pgtest::FakeReply::json({{"ret", 0}, {"skey", "x--qytxaghiXIGixgIXUGi"}}), false},
        {"overlong key", pgtest::FakeReply::json({{"ret", 0}, {"skey", std::string(1025, 'k')}}),
         false},
        {"longest key", pgtest::FakeReply::json({{"ret", 0}, {"skey", std::string(1024, 'k')}}),
         true},
        {"key in a nested object", pgtest::FakeReply::json({{"ret", 0}, {"body", {{"skey", "n"}}}}),
         false},
        {"raw control characters (read strictly)",
         pgtest::FakeReply::raw(200, "{\"ret\":0,\"skey\":\"k3\",\"t\":\"a\tb\"}"), false},
        {"array at the top", pgtest::FakeReply::raw(200, "[{\"skey\":\"k4\"}]"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        kit::KeyStore::shared()->set("skey", "before");
        server_->scriptOnce("/api/k", c.reply);
        auto requestor = std::make_shared<RecordingRequestor>();
        sendAndWait(requestor, kit::make<TestOperation>("k"));
        const std::string expected =
            c.stored ? kit::Json::parse(c.reply.body)["skey"].get<std::string>() : "before";
        EXPECT_EQ(storedKey(), expected);
    }
    for (const auto& line : logLines_) {
        EXPECT_EQ(line.find(key), std::string::npos);
    }
}

// A key left in the user defaults by an earlier installation is read until a reply brings a new
// one, and dropped then.
TEST_F(NetworkClientTest, LegacyKeyIsUsedUntilReplaced) {
    const std::string legacy = "LegacyKeyFromTheUserDefaults";
    server_->addKnownKey(legacy);
    kit::UserDefaults::standard()->setString("skey", legacy);
    server_->scriptOnce("/api/k", pgtest::FakeReply::ret(0, "FreshKey"));
    server_->script("/api/k", pgtest::FakeReply::success());
    auto requestor = std::make_shared<RecordingRequestor>();
    sendAndWait(requestor, kit::make<TestOperation>("k"));
    sendAndWait(requestor, kit::make<TestOperation>("k"));
    auto requests = server_->requestsTo("/api/k");
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_TRUE(requests[0].token.has_value());
    ASSERT_TRUE(requests[1].token.has_value());
    EXPECT_EQ(requests[0].token->key, legacy);
    EXPECT_EQ(requests[1].token->key, "FreshKey");
    EXPECT_FALSE(kit::UserDefaults::standard()->objectForKey("skey").has_value());
}

}  // namespace
