// The development server's ad area as the app meets it: the ad list for plain fields, the ads'
// pictures and page, and the ping address.
#include <gtest/gtest.h>

#include "devserver/dev_server.h"
#include "kit/graphics/image.h"
#include "support/virtual_time.h"
#include "tests/kit/net/net_test_support.h"

namespace {

class AdRoutesTest : public pgtest::VirtualTimeTest {
  protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        ASSERT_TRUE(server_.start());
    }
    void TearDown() override {
        server_.stop();
        VirtualTimeTest::TearDown();
    }

    std::shared_ptr<nettest::Recorder> get(const std::string& url) {
        kit::HttpRequest request;
        request.url = url;
        return run(std::move(request));
    }
    std::shared_ptr<nettest::Recorder> run(kit::HttpRequest request) {
        auto recorder = std::make_shared<nettest::Recorder>();
        task_ = kit::HttpTask::start(std::move(request), recorder);
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return recorder->done(); }, 5.0));
        return recorder;
    }

    devserver::DevServer server_;
    std::shared_ptr<kit::HttpTask> task_;
};

TEST_F(AdRoutesTest, ServesTheAdListTheirPicturesPageAndPings) {
    const std::string body = std::string("--") + devserver::kMultipartBoundary +
                             "\r\nContent-Disposition: form-data; name=\"appid\"\r\n\r\n7\r\n--" +
                             devserver::kMultipartBoundary +
                             "\r\nContent-Disposition: form-data; name=\"type\"\r\n\r\n3\r\n--" +
                             devserver::kMultipartBoundary + "--\r\n";
    kit::HttpRequest list;
    list.method = "POST";
    list.url = server_.apiBaseUrl() + "app/index";
    list.body = body;
    list.setHeader("Content-Type", devserver::kMultipartContentType);
    list.setHeader("Content-Length", std::to_string(body.size()));
    const kit::Json reply = kit::Json::parse(run(list)->body, nullptr, false);
    ASSERT_EQ(reply["ret"], 0) << reply.dump();
    const kit::Json& stars = reply["body"]["stars"];
    ASSERT_EQ(stars.size(), 2u);
    EXPECT_EQ(stars[0]["ggid"], 501);
    EXPECT_EQ(stars[0]["isnow"], 1);
    EXPECT_EQ(stars[1]["isnow"], 0);
    EXPECT_EQ(stars[1]["url"], "");
    EXPECT_EQ(reply["body"]["suspend"][0]["ggid"], 601);
    const long now = static_cast<long>(std::time(nullptr));
    EXPECT_LT(stars[0]["startime"].get<long>(), now);
    EXPECT_GT(stars[0]["endtime"].get<long>(), now);
    EXPECT_EQ(stars[0]["pinurl"],
              server_.apiBaseUrl() +
                  "ads/ping?kind=show&ggid=501&time={time}&codeid={codeid}&uid={uid}&appid={appid}"
                  "&resolution={resolution}");

    for (const kit::Json& ad : stars) {
        kit::ImagePtr picture = kit::Image::decode(get(ad["img"].get<std::string>())->body);
        ASSERT_TRUE(picture) << ad["img"];
        EXPECT_EQ(picture->pixelWidth(), 750);
    }
    auto page = get(stars[0]["url"].get<std::string>());
    EXPECT_NE(page->body.find("<title>骰子之夜</title>"), std::string::npos);
    const std::pair<std::string, long> statuses[] = {
        {server_.siteUrl() + "ads/502.html", 404},
        {server_.siteUrl() + "ads/9.svg", 404},
        {server_.apiBaseUrl() + "ads/ping?kind=show&ggid=501", 204},
    };
    for (const auto& [url, status] : statuses) {
        auto answer = get(url);
        ASSERT_TRUE(answer->response) << url;
        EXPECT_EQ(answer->response->statusCode, status) << url;
    }
}

}  // namespace
