// The fake server and its token reader are the yardstick of the request layer's tests, so they
// are checked here on their own.
#include "support/fake_server.h"

#include <gtest/gtest.h>

#include "devserver/token_cipher.h"
#include "kit/foundation/bundle.h"
#include "kit/net/http_client.h"
#include "tests/kit/net/net_test_support.h"

namespace {

using pgtest::FakeReply;

const std::string kKey(98, 'K');

std::string multipart(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [name, value] : fields)
        body += std::string("--") + pgtest::kMultipartBoundary +
                "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
                "\r\n";
    return body + "--" + pgtest::kMultipartBoundary + "--\r\n";
}

TEST(TokenCipher, DigestsAndBase64MatchKnownValues) {
    EXPECT_EQ(devserver::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(devserver::md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(devserver::md5Hex(std::string(1000, 'a')), "cabe45dcc9ae5b66ba86600cca6b8ba8");
    EXPECT_EQ(devserver::base64Encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(devserver::base64Encode("fo"), "Zm8=");
    EXPECT_EQ(devserver::base64Decode("Zm8"), "fo");
    EXPECT_FALSE(devserver::base64Decode("Zm8*"));
}

TEST(TokenCipher, TokensRoundTripAndHaveTheDocumentedLength) {
    std::string plain = "appid=1234567&openid=1234567&page_size=6";  // 40 bytes
    ASSERT_EQ(plain.size(), 40u);
    std::string cipher = devserver::authCode(plain, kKey, "1a2b");
    EXPECT_EQ(cipher.size(), 92u);
    EXPECT_EQ(cipher.find('='), std::string::npos);

    std::string token = devserver::makeToken(plain, kKey, "1a2b");
    EXPECT_EQ(token.substr(0, 104), kKey + kKey.substr(0, 6));
    auto reading = devserver::decipherToken(token, {"other-key", kKey});
    ASSERT_TRUE(reading.deciphered) << reading.problem;
    EXPECT_EQ(reading.key, kKey);
    EXPECT_EQ(reading.plainText, plain);
    EXPECT_EQ(reading.param("page_size"), "6");

    // A flipped cipher character breaks the guard; an unknown key is not opened.
    std::string damaged = token;
    damaged[110] = damaged[110] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(devserver::decipherToken(damaged, {kKey}).deciphered);
    EXPECT_FALSE(devserver::decipherToken(token, {"unknown"}).deciphered);
}

TEST(Multipart, StrictLayout) {
    std::vector<pgtest::MultipartField> fields;
    std::string problem;
    ASSERT_TRUE(
        pgtest::parseMultipart(multipart({{"appid", "1"}, {"openid", "a&b=c"}}), fields, problem))
        << problem;
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[1].value, "a&b=c");
    EXPECT_TRUE(pgtest::parseMultipart(multipart({}), fields, problem));
    EXPECT_TRUE(fields.empty());

    std::string good = multipart({{"token", "abc"}});
    const std::string broken[] = {
        good.substr(0, good.size() - 2),  // closing line without CR LF
        "preamble\r\n" + good,            // text before the first boundary
        good + "x",                       // text after the closing line
        std::string(good).replace(good.find("\r\n\r\n"), 4, "\r\n"),  // no empty line
        "a=1&b=2",                                                    // not multipart at all
    };
    for (const auto& body : broken)
        EXPECT_FALSE(pgtest::parseMultipart(body, fields, problem)) << body;
}

class FakeServerTest : public nettest::ServerTest {};

TEST_F(FakeServerTest, RecordsTheWireFormatAndLearnsIssuedKeys) {
    pgtest::FakeServer server(kKey);
    ASSERT_TRUE(server.start());
    server.scriptOnce("/cms/v1/content/list", FakeReply::ret(801, "NEWKEY-123456"));
    server.script("/cms/v1/content/list", FakeReply::success({{"list", kit::Json::array()}}));

    auto post = [&](const std::string& key) {
        std::string body =
            multipart({{"token", devserver::makeToken("page=1&page_size=6", key, "9f9f")}});
        kit::HttpRequest r;
        r.method = "POST";
        r.url = server.contentBaseUrl() + "v1/content/list";
        r.body = body;
        r.setHeader("Content-Type", pgtest::kMultipartContentType);
        r.setHeader("Content-Length", std::to_string(body.size()));
        r.setHeader("imei", "IMEI-1");
        return run(r);
    };
    auto first = post(kKey);
    EXPECT_EQ(first->body, R"({"ret":801,"skey":"NEWKEY-123456"})");
    auto second = post("NEWKEY-123456");
    EXPECT_EQ(second->body, R"({"ret":0,"body":{"list":[]}})");

    auto seen = server.requestsTo("/cms/v1/content/list");
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& r : seen) {
        EXPECT_TRUE(r.contentTypeIsMultipart);
        EXPECT_TRUE(r.contentLengthMatches);
        EXPECT_EQ(r.imei, "IMEI-1");
        EXPECT_TRUE(r.multipartValid) << r.multipartProblem;
        ASSERT_TRUE(r.token && r.token->deciphered) << r.token->problem;
        EXPECT_EQ(r.param("page_size"), "6");
    }
    EXPECT_EQ(seen[0].token->key, kKey);
    EXPECT_EQ(seen[1].token->key, "NEWKEY-123456");
}

TEST(FakeServerSettings, KnowsTheBuildKeyAndPointsTheSettingsAtItself) {
    pgtest::FakeServer server;
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.knownKeys(),
              std::vector<std::string>{kit::BuildSettings::value("kDefaultRequestKey")});
    server.installAsBuildSettings();
    EXPECT_EQ(kit::BuildSettings::value("kDefaultApiBaseUrl"), server.apiBaseUrl());
    EXPECT_EQ(kit::BuildSettings::value("kContentApiBaseUrl"), server.contentBaseUrl());
    EXPECT_EQ(kit::BuildSettings::value("kInstallReportUrl").rfind(server.baseUrl(), 0), 0u);
    kit::BuildSettings::clearOverridesForTesting();
}

TEST_F(FakeServerTest, ScriptedBodiesArriveByteForByte) {
    const FakeReply replies[] = {FakeReply::invalidUtf8(), FakeReply::controlCharacters(),
                                 FakeReply::retText("801"), FakeReply::empty(),
                                 FakeReply::serverErrorWithSkey("S")};
    for (const auto& reply : replies) {
        server_.script("/r", reply);
        auto rec = run(get("/r"));
        ASSERT_EQ(rec->events.back(), "finish");
        EXPECT_EQ(rec->response->statusCode, reply.status);
        EXPECT_EQ(rec->body, reply.body);
    }
    EXPECT_EQ(server_.knownKeys().back(), "S");
    EXPECT_EQ(server_.requestCount("/unscripted"), 0u);
    EXPECT_EQ(run(get("/unscripted"))->response->statusCode, 404);
}

}  // namespace
