// The development server as a client of the real wire format sees it: enciphered list requests,
// the site's pages and pictures, the key hand-over, and the failures tests script.
#include "devserver/dev_server.h"

#include <gtest/gtest.h>

#include "devserver/token_cipher.h"
#include "kit/foundation/bundle.h"
#include "kit/graphics/image.h"
#include "support/dev_server.h"
#include "tests/kit/net/net_test_support.h"

namespace {

class DevServerTest : public pgtest::VirtualTimeTest {
  protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        ASSERT_TRUE(server_.start());
    }
    void TearDown() override {
        server_.stop();
        VirtualTimeTest::TearDown();
    }

    std::shared_ptr<nettest::Recorder> run(kit::HttpRequest request) {
        auto recorder = std::make_shared<nettest::Recorder>();
        task_ = kit::HttpTask::start(std::move(request), recorder);
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return recorder->done(); }, 5.0));
        return recorder;
    }

    // A list request as the request layer sends it, its parameters enciphered with `key`.
    kit::Json list(const std::string& params, const std::string& key = defaultKey(),
                   long* status = nullptr) {
        std::string body = std::string("--") + devserver::kMultipartBoundary +
                           "\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\n" +
                           devserver::makeToken("appid=7&openid=7" + params, key, "0a1b") +
                           "\r\n--" + devserver::kMultipartBoundary + "--\r\n";
        kit::HttpRequest r;
        r.method = "POST";
        r.url = server_.contentBaseUrl() + "v1/content/list";
        r.body = body;
        r.setHeader("Content-Type", devserver::kMultipartContentType);
        r.setHeader("Content-Length", std::to_string(body.size()));
        r.setHeader("imei", "IMEI-1");
        auto rec = run(r);
        if (status && rec->response) *status = rec->response->statusCode;
        return kit::Json::parse(rec->body, nullptr, false);
    }

    static std::string defaultKey() { return kit::BuildSettings::value("kDefaultRequestKey"); }

    devserver::DevServer server_;
    std::shared_ptr<kit::HttpTask> task_;
};

TEST_F(DevServerTest, PagesTheSampleArticlesByTheEncipheredParameters) {
    struct Case {
        std::string params;
        std::size_t count;
        long firstId;
    };
    const Case cases[] = {
        {"&page_size=6&page=1", 6, 1001},
        {"&page_size=6&page=3", 4, 1013},
        {"&page_size=6&page=4", 0, 0},
        {"&page_size=5&page=4", 1, 1016},
        {"", 16, 1001},
        {"&page_size=x&page=-2", 16, 1001},
    };
    for (const auto& c : cases) {
        kit::Json reply = list(c.params);
        ASSERT_EQ(reply["ret"], 0) << c.params;
        const kit::Json& items = reply["body"]["list"];
        ASSERT_TRUE(items.is_array()) << c.params;
        ASSERT_EQ(items.size(), c.count) << c.params;
        if (c.count) {
            EXPECT_EQ(items[0]["content_id"], c.firstId) << c.params;
        }
    }
    auto seen = server_.requestsTo("/cms/v1/content/list");
    ASSERT_EQ(seen.size(), std::size(cases));
    EXPECT_EQ(seen[0].param("page_size"), "6");
    EXPECT_EQ(seen[0].imei, "IMEI-1");

    // Every item carries the fields of the feed, its page and picture on this server.
    const kit::Json first = list("&page_size=1&page=1")["body"]["list"][0];
    for (const char* key :
         {"content_id", "content_type", "tag", "type_str", "title", "desc", "author", "from",
          "cover", "comment_status", "publish_at", "web_url", "relation_type"})
        EXPECT_TRUE(first.contains(key)) << key;
    EXPECT_EQ(first["web_url"], server_.siteUrl() + "articles/1.html");
    EXPECT_EQ(first["cover"][0], server_.siteUrl() + "pictures/1.svg");
}

TEST_F(DevServerTest, TellsAnUnknownKeyItsOwnAndRefusesWhatIsNotTheWireFormat) {
    kit::Json reply = list("&page=1", "SOME-OTHER-SERVERS-KEY");
    EXPECT_EQ(reply["ret"], 801);
    EXPECT_EQ(reply["skey"], defaultKey());

    kit::HttpRequest plain;
    plain.method = "POST";
    plain.url = server_.contentBaseUrl() + "v1/content/list";
    plain.body = "page=1";
    auto rec = run(plain);
    ASSERT_TRUE(rec->response);
    EXPECT_EQ(rec->response->statusCode, 400);
}

TEST_F(DevServerTest, ScriptedFaultsGoFirstThenTheNormalAnswers) {
    server_.failNext("/cms/v1/content/list", devserver::Fault::httpStatus(500));
    server_.failNext("/cms/v1/content/list", devserver::Fault::badJson());
    long status = 0;
    EXPECT_EQ(list("&page=1", defaultKey(), &status)["ret"], 500);
    EXPECT_EQ(status, 500);
    EXPECT_TRUE(list("&page=1").is_discarded());
    EXPECT_EQ(list("&page=1")["ret"], 0);
}

TEST_F(DevServerTest, ServesArticlePagesWithTheSourceMarkAndTheirPictures) {
    kit::HttpRequest page;
    page.url = server_.siteUrl() + "articles/2.html";
    page.setHeader("Cookie", "srctype=ios746");
    auto rec = run(page);
    ASSERT_TRUE(rec->response);
    EXPECT_EQ(rec->response->statusCode, 200);
    EXPECT_NE(rec->body.find("<title>骰子里的概率"), std::string::npos);
    EXPECT_NE(rec->body.find("来源标记已收到"), std::string::npos);
    EXPECT_EQ(server_.requests().back().header("Cookie"), "srctype=ios746");

    kit::HttpRequest picture;
    picture.url = server_.siteUrl() + "pictures/2.svg";
    auto image = kit::Image::decode(run(picture)->body);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 240);

    for (const char* missing : {"articles/17.html", "articles/0.html", "pictures/7.svg"}) {
        kit::HttpRequest r;
        r.url = server_.siteUrl() + missing;
        auto answer = run(r);
        ASSERT_TRUE(answer->response) << missing;
        EXPECT_EQ(answer->response->statusCode, 404) << missing;
    }
}

}  // namespace
