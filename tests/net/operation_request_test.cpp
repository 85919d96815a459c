// Request building: URL, parameter text, multipart body (plain and enciphered), file parts, and
// what reaches the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "devserver/token_cipher.h"
#include "kit/foundation/app_home.h"
#include "request_test_support.h"

namespace {

using nettest::RecordingRequestor;
using nettest::RequestLayerTest;
using nettest::TestOperation;

const std::string kPlainBody =
    "--qytxaghiXIGixgIXUGi\r\n"
    "Content-Disposition: form-data; name=\"appid\"\r\n"
    "\r\n"
    "100\r\n"
    "--qytxaghiXIGixgIXUGi\r\n"
    "Content-Disposition: form-data; name=\"openid\"\r\n"
    "\r\n"
    "100\r\n"
    "--qytxaghiXIGixgIXUGi\r\n"
    "Content-Disposition: form-data; name=\"type\"\r\n"
    "\r\n"
    "2\r\n"
    "--qytxaghiXIGixgIXUGi--\r\n";

class OperationRequestTest : public RequestLayerTest {};

TEST_F(OperationRequestTest, PlainFieldsGoOutByteForByte) {
    ASSERT_EQ(kPlainBody.size(), 251u);
    auto operation = kit::make<TestOperation>("app/index", /*normalPost=*/true);
    operation->extra.set("type", "2");
    EXPECT_EQ(operation->postDataFromParamDict(operation->paramDict(), std::nullopt), kPlainBody);

    server_->script("/api/app/index", pgtest::FakeReply::success());
    auto requestor = std::make_shared<RecordingRequestor>();
    sendAndWait(requestor, operation);

    auto requests = server_->requestsTo("/api/app/index");
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, kPlainBody);
    EXPECT_TRUE(r.contentTypeIsMultipart);
    EXPECT_TRUE(r.contentLengthMatches);
    EXPECT_EQ(r.imei, imei());
    EXPECT_FALSE(imei().empty());
    EXPECT_FALSE(r.token.has_value());
}

TEST_F(OperationRequestTest, EncipheredBodyIsOneTokenFieldOfFiveLines) {
    auto operation = kit::make<TestOperation>("v1/content/list");
    operation->extra.set("page_size", "6");
    operation->extra.set("page", "1");
    server_->script("/api/v1/content/list", pgtest::FakeReply::success());
    auto requestor = std::make_shared<RecordingRequestor>();
    sendAndWait(requestor, operation);

    auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_TRUE(r.multipartValid) << r.multipartProblem;
    ASSERT_EQ(r.fields.size(), 1u);
    EXPECT_EQ(r.fields[0].name, "token");
    // Five lines: boundary, disposition, empty line, token, closing line.
    std::size_t lines = 0;
    for (std::size_t p = r.body.find("\r\n"); p != std::string::npos;
         p = r.body.find("\r\n", p + 2))
        ++lines;
    EXPECT_EQ(lines, 5u);
    for (const char* readable : {"appid", "openid", "page_size", "=100"}) {
        EXPECT_EQ(r.body.find(readable), std::string::npos) << readable;
    }

    ASSERT_TRUE(r.token.has_value());
    EXPECT_TRUE(r.token->deciphered) << r.token->problem;
    EXPECT_EQ(r.token->key, defaultKey());
    EXPECT_EQ(r.fields[0].value.substr(0, defaultKey().size() + 6),
              defaultKey() + defaultKey().substr(0, 6));
    EXPECT_EQ(r.token->plainText, "appid=100&openid=100&page_size=6&page=1");
}

TEST_F(OperationRequestTest, WithoutAnAppIdNeitherIdFieldGoesOut) {
    AppConfigurationManager::sharedInstance()->setAppID(std::nullopt);
    auto operation = kit::make<TestOperation>("v1/content/list", /*normalPost=*/true);
    operation->extra.set("page", "1");
    server_->script("/api/v1/content/list", pgtest::FakeReply::success());
    sendAndWait(std::make_shared<RecordingRequestor>(), operation);

    auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].fields.size(), 1u);
    EXPECT_EQ(requests[0].fields[0].name, "page");
}

TEST_F(OperationRequestTest, UrlRule) {
    struct Case {
        const char* requestURLString;
        const char* baseApiUrl;
        const char* action;
        std::string expected;
    };
    const std::string base = server_->apiBaseUrl();
    const Case cases[] = {
        {"", "", "app/act", base + "app/act"},
        {"", "http://content.test/", "v1/content/list", "http://content.test/v1/content/list"},
        {"http://report.test:10007/v1/app/wall-install", "http://content.test/", "ignored",
         "http://report.test:10007/v1/app/wall-install"},
    };
    for (const auto& c : cases) {
        auto operation = kit::make<TestOperation>(c.action);
        operation->setRequestURLString(c.requestURLString);
        operation->setBaseApiUrl(c.baseApiUrl);
        EXPECT_EQ(operation->requestUrl(), c.expected);
    }
}

TEST_F(OperationRequestTest, ParameterTextAndPlainBodiesOfOddParameters) {
    auto operation = kit::make<TestOperation>("x", /*normalPost=*/true);
    EXPECT_EQ(operation->unEncryptedPostDataStr({}), "");
    EXPECT_EQ(operation->unEncryptedPostDataStr({{"q", "a&b=c"}, {"名字", "骰子"}}),
              "q=a&b=c&名字=骰子");
    // Only the closing line for no parameters.
    EXPECT_EQ(operation->postDataFromParamDict({}, std::nullopt), "--qytxaghiXIGixgIXUGi--\r\n");

    // Whatever the parameters, the enciphered body carries just the token.
    auto enciphered = kit::make<TestOperation>("x");
    std::vector<pgtest::MultipartField> fields;
    std::string problem;
    ASSERT_TRUE(pgtest::parseMultipart(
        enciphered->postDataFromParamDict({{"a", "1"}, {"b", "2"}, {"c", "3"}}, std::nullopt),
        fields, problem))
        << problem;
    ASSERT_EQ(fields.size(), 1u);
    auto reading = devserver::decipherToken(fields[0].value, {defaultKey()});
    EXPECT_TRUE(reading.deciphered) << reading.problem;
    EXPECT_EQ(reading.plainText, "a=1&b=2&c=3");
}

TEST_F(OperationRequestTest, FilePartsAndTheTwoConsoleLines) {
    const std::string picture = pathInHome("Documents/card.PNG");
    ASSERT_TRUE(kit::writeFileAtomically(picture, std::string("\x89PNG\r\n\x1a\n", 8)));

    struct Case {
        const char* label;
        FileParam file;
        std::optional<pgtest::MultipartField> part;  // none: left out
        const char* logLine;                         // nullptr: none
    };
    const Case cases[] = {
        {"by path",
         {"pic", picture, {}, {}, {}},
         pgtest::MultipartField{"pic", "card.PNG", "image/png",
                                std::string("\x89PNG\r\n\x1a\n", 8)},
         nullptr},
        {"from bytes",
         {"log", {}, "a.txt", "text/plain", "line one\r\nline two"},
         pgtest::MultipartField{"log", "a.txt", "text/plain", "line one\r\nline two"},
         nullptr},
        {"missing file",
         {"pic", pathInHome("nothing.png"), {}, {}, {}},
         std::nullopt,
         "文件不存在"},
        {"a folder is no file", {"pic", home(), {}, {}, {}}, std::nullopt, "文件不存在"},
        {"no name", {{}, {}, "a.txt", "text/plain", "x"}, std::nullopt, "附件有参数不正确..."},
        {"no type", {"f", {}, "a.txt", {}, "x"}, std::nullopt, "附件有参数不正确..."},
        {"no bytes", {"f", {}, "a.txt", "text/plain", {}}, std::nullopt, "附件有参数不正确..."},
    };
    for (const auto& c : cases) {
        logLines_.clear();
        auto operation = kit::make<TestOperation>("x", /*normalPost=*/true);
        const std::string body =
            operation->postDataFromParamDict({{"k", "v"}}, std::vector<FileParam>{c.file});
        std::vector<pgtest::MultipartField> fields;
        std::string problem;
        ASSERT_TRUE(pgtest::parseMultipart(body, fields, problem)) << c.label << ": " << problem;
        ASSERT_EQ(fields.size(), c.part ? 2u : 1u) << c.label;
        EXPECT_EQ(fields[0].name, "k");
        if (c.part) {
            EXPECT_EQ(fields[1].name, c.part->name) << c.label;
            EXPECT_EQ(fields[1].fileName, c.part->fileName) << c.label;
            EXPECT_EQ(fields[1].contentType, c.part->contentType) << c.label;
            EXPECT_EQ(fields[1].value, c.part->value) << c.label;
        }
        if (c.logLine) {
            EXPECT_EQ(logLines_, std::vector<std::string>{c.logLine}) << c.label;
        } else {
            EXPECT_TRUE(logLines_.empty()) << c.label;
        }
    }
}

// A file part that is left out does not keep the request from going.
TEST_F(OperationRequestTest, RequestGoesWithoutTheUnusableFile) {
    auto operation = kit::make<TestOperation>("upload", /*normalPost=*/true);
    operation->files = std::vector<FileParam>{{"pic", pathInHome("gone.png"), {}, {}, {}}};
    server_->script("/api/upload", pgtest::FakeReply::success());
    auto requestor = std::make_shared<RecordingRequestor>();
    sendAndWait(requestor, operation);
    ASSERT_EQ(server_->requestCount("/api/upload"), 1u);
    auto r = server_->requestsTo("/api/upload")[0];
    EXPECT_TRUE(r.multipartValid) << r.multipartProblem;
    EXPECT_EQ(r.fields.size(), 2u);
    EXPECT_EQ(logLines_, std::vector<std::string>{"文件不存在"});
}

}  // namespace
