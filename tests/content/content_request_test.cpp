// The feed's item and request: items read with the data converters, and one page asked for over
// real HTTP from the development server, its parameters enciphered, failures reaching the
// requestor as errors without a list.
#include <gtest/gtest.h>

#include "content/CMSGetContentListOperation.h"
#include "feed_fixture.h"

namespace {

class PageRequestor : public GetCmsContentListProtocol {
  public:
    void operationGetCmsContentListDidFinish(const std::shared_ptr<CommonOperation>&,
                                             const kit::OptError& error,
                                             CMSContentListPtr contentList) override {
        ++calls;
        lastError = error;
        lastList = contentList;
    }
    int calls = 0;
    kit::OptError lastError;
    CMSContentListPtr lastList;
};

TEST(ContentItem, ReadsEachFieldWithItsConverter) {
    const kit::Json item = kit::Json::parse(R"({"content_id": 5, "relation_type": 2,
        "relation_id": "77", "title": 12, "cover": ["http://x/1.png", 3], "tag": "t",
        "publish_at": "1735689600", "web_url": "http://x/a.html", "desc": null})");
    auto info = CMSContentListInfo::itemFromDictionary(item);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->contentID(), 77);  // relation_id when relation_type is not 0
    EXPECT_EQ(info->title(), "12");
    EXPECT_EQ(info->desc(), std::nullopt);
    EXPECT_EQ(info->dateTime(), 1735689600);
    EXPECT_EQ(info->tagList(), "t");
    EXPECT_EQ(info->firstCoverImageUrl(), "http://x/1.png");

    struct Case {
        const char* json;
        int64_t id;
    };
    for (const Case& c :
         {Case{R"({"content_id": 9, "relation_type": 0, "relation_id": 77})", 9},
          Case{R"({"content_id": null})", 0}, Case{R"({"content_id": "abc"})", 0}}) {
        EXPECT_EQ(CMSContentListInfo::itemFromDictionary(kit::Json::parse(c.json))->contentID(),
                  c.id)
            << c.json;
    }
    EXPECT_FALSE(CMSContentListInfo::itemFromDictionary(kit::Json::array()));

    auto list = CMSContentListInfo::listFromArray(kit::Json::parse(R"([{"title": "a"}, 3, {}])"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2u);
    EXPECT_FALSE(CMSContentListInfo::listFromArray(kit::Json::array()));
    EXPECT_FALSE(CMSContentListInfo::listFromArray(kit::Json::object()));
}

// A server's texts are cut to 512 bytes between two characters, so that no title costs a row
// more than a long one; an address is not cut (that would lead elsewhere) but dropped beyond 4,096
// bytes.
TEST(ContentItem, CutsLongTextsAndDropsLongAddresses) {
    std::string huge;
    for (int i = 0; i < 350000; ++i) huge += "宴";  // 1 MB of three-byte characters
    const std::string longAddress = "http://x/" + std::string(4096, 'a');
    kit::Json item = kit::Json::object();
    for (const char* key : {"title", "desc", "author", "from", "type_str"}) item[key] = huge;
    item["web_url"] = longAddress;
    item["cover"] = kit::Json::array({longAddress});
    auto info = CMSContentListInfo::itemFromDictionary(item);
    ASSERT_TRUE(info);
    for (const auto* text :
         {&info->title(), &info->desc(), &info->author(), &info->source(), &info->typeName()}) {
        ASSERT_TRUE(*text);
        EXPECT_EQ(**text, huge.substr(0, 510));  // 170 whole characters of 3 bytes
    }
    EXPECT_EQ(info->wapUrl(), std::nullopt);
    EXPECT_EQ(info->firstCoverImageUrl(), std::nullopt);

    const std::string longest = "http://x/" + std::string(4096 - 9, 'a');
    item["web_url"] = longest;
    item["cover"] = kit::Json::array({longest});
    item["title"] = "饭局";
    info = CMSContentListInfo::itemFromDictionary(item);
    EXPECT_EQ(info->wapUrl(), longest);
    EXPECT_EQ(info->firstCoverImageUrl(), longest);
    EXPECT_EQ(info->title(), "饭局");
}

class ContentRequestTest : public feedtest::FeedFixture {
  protected:
    std::shared_ptr<PageRequestor> send(int64_t page, int64_t size) {
        auto requestor = std::make_shared<PageRequestor>();
        EXPECT_TRUE(RequestorAssistant::requestGetCmsContentList(page, size, requestor));
        EXPECT_TRUE(answered([&] { return requestor->calls > 0; }));
        return requestor;
    }
};

TEST_F(ContentRequestTest, AsksForAPageWithEncipheredParametersAndTheirDefaults) {
    RequestorAssistant::prepare();
    AppConfigurationManager::sharedInstance()->setAppID("100");
    auto first = send(0, 0);
    ASSERT_TRUE(first->lastList);
    EXPECT_EQ(first->lastList->size(), 16u);  // page 1 of 20: every sample
    auto third = send(3, 6);
    ASSERT_TRUE(third->lastList);
    EXPECT_EQ(third->lastList->front()->contentID(), 1013);
    EXPECT_EQ(third->lastList->front()->wapUrl(),
              "http://localhost:" + std::to_string(server_.port()) + "/site/articles/13.html");
    EXPECT_FALSE(send(4, 6)->lastList);  // past the last article: nil, no error

    auto seen = server_.requestsTo("/cms/v1/content/list");
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& r : seen) {
        EXPECT_TRUE(r.contentTypeIsMultipart);
        ASSERT_TRUE(r.token && r.token->deciphered) << (r.token ? r.token->problem : "no token");
        EXPECT_EQ(r.fields.size(), 1u);
        EXPECT_EQ(r.param("appid"), "100");
        EXPECT_EQ(r.param("openid"), "100");
    }
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1/20", "3/6", "4/6"}));
    EXPECT_EQ(seen[0].token->plainText, "appid=100&openid=100&page_size=20&page=1");
}

TEST_F(ContentRequestTest, FailuresReachTheRequestorAsErrorsWithoutAList) {
    server_.failNext("/cms/v1/content/list", devserver::Fault::httpStatus(500));
    server_.failNext("/cms/v1/content/list", devserver::Fault::badJson());
    auto status = send(1, 6);
    ASSERT_TRUE(status->lastError);
    EXPECT_EQ(status->lastError->domain, CommonOperation::kHttpErrorDomain);
    EXPECT_EQ(status->lastError->code, 500);
    EXPECT_FALSE(status->lastList);
    auto json = send(1, 6);
    EXPECT_TRUE(json->lastError);
    EXPECT_FALSE(json->lastList);

    server_.stop();  // refused
    auto refused = send(1, 6);
    ASSERT_TRUE(refused->lastError);
    EXPECT_EQ(refused->lastError->domain, kit::kUrlErrorDomain);
    EXPECT_FALSE(refused->lastList);
}

}  // namespace
