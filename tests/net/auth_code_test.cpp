#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "kit/foundation/bundle.h"
#include "kit/foundation/digest.h"
#include "kit/foundation/key_store.h"
#include "kit/foundation/user_defaults.h"
#include "net/AuthCode.h"
#include "support/app_home.h"

namespace {

constexpr double kSecondsFrom1970To2001 = 978307200.0;

// Vectors computed outside this code base from the published algorithm.
struct CipherVector {
    const char* plain;
    const char* key;
    const char* microTime;
    const char* cipher;
};

const CipherVector kVectors[] = {
    {"appid=100&openid=100&page_size=6&page=1", "abcdefghijklmnopqrstuvwxyz",
     "0.12345600 500000000",
     "6971kj8PD/nhDbiUn+GDpHfhaRpLF6aVwKv07+W1YiNXFEKCkqo7nht8xFyzAOcaZbpPa7Kkt8fZRNjLjk5wEziVSIs"},
    {"", "k", "0.00000000 0", "6f84QSUeghiouU81dlm+nLAjj3ffeN3ArrBxnXI"},
    {"中文=值&x=1", "abcdef", "0.99999900 123",
     "cc2b2/nxlkxFKpg7MEneHMzdN5Hb08Fvx5pvNmnvvE+ldJPKSKSlzbatpQ"},
};

TEST(AuthCodeTest, MatchesIndependentVectors) {
    for (const auto& v : kVectors) {
        EXPECT_EQ(AuthCode::authCode(v.plain, v.key, v.microTime), v.cipher) << v.plain;
    }
}

TEST(AuthCodeTest, Md5TextIsLowerCaseHex) {
    EXPECT_EQ(AuthCode::MD5String(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(AuthCode::MD5String("骰子"), "bc168d7ddfec778cab0d144f82070791");
}

TEST(AuthCodeTest, MicroTimeTextHasTheTimestampForm) {
    EXPECT_EQ(AuthCode::microTimeText(500000000.123456), "0.12345600 500000000");
    EXPECT_EQ(AuthCode::microTimeText(7.0), "0.00000000 7");
}

// Length of the cipher text for each padding case, and never a "=".
TEST(AuthCodeTest, CipherLengthFollowsTheFormula) {
    for (size_t n : {0u, 1u, 2u, 3u, 40u}) {
        const std::string c = AuthCode::authCode(std::string(n, 'x'), "key", "0.00000100 1");
        const size_t base64 = (4 * (26 + n) + 2) / 3;
        EXPECT_EQ(c.size(), 4 + base64) << n;
        EXPECT_EQ(c.find('='), std::string::npos);
    }
    EXPECT_EQ(AuthCode::authCode(std::string(40, 'p'), "k", "0.1 2").size(), 92u);
}

// Deciphering with the crypt key rebuilt from keyc and the key gives back the layout.
TEST(AuthCodeTest, DeciphersToZerosDigestAndPlainText) {
    const std::string plain = "page=2&名字=骰子";
    const std::string key = "some-request-key";
    const std::string cipher = AuthCode::authCode(plain, key, "0.55555500 42");
    const std::string keyc = cipher.substr(0, 4);
    EXPECT_EQ(keyc, AuthCode::getKeyc(4, "0.55555500 42"));

    std::string b64 = cipher.substr(4);
    while (b64.size() % 4) b64 += '=';
    auto bytes = kit::base64Decode(b64);
    ASSERT_TRUE(bytes.has_value());

    const std::string k = AuthCode::MD5String(key);
    const std::string keyA = AuthCode::MD5String(k.substr(0, 16));
    const std::string keyB = AuthCode::MD5String(k.substr(16));
    const auto box = AuthCode::swapBoxArray(
        AuthCode::getBoxArray(), AuthCode::getRndKeyArray(AuthCode::getCryptKey(keyA, keyc)));
    const std::string t = AuthCode::getResult(*bytes, box);
    ASSERT_EQ(t.size(), 26 + plain.size());
    EXPECT_EQ(t.substr(0, 10), "0000000000");
    EXPECT_EQ(t.substr(10, 16), AuthCode::MD5String(plain + keyB).substr(0, 16));
    EXPECT_EQ(t.substr(26), plain);
}

TEST(AuthCodeDeathTest, OutOfMemoryLogsAndEndsWithFailureStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AuthCode::setBase64EncoderForTesting(
        [](std::string_view) -> std::string { throw std::bad_alloc(); });
    EXPECT_EXIT(AuthCode::authCode("a=1", "key", "0.1 2"), testing::ExitedWithCode(EXIT_FAILURE),
                "No enough memory\\.");
    AuthCode::setBase64EncoderForTesting(nullptr);
}

class RequestTokenTest : public pgtest::AppHomeTest {
  protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        kit::BuildSettings::overrideForTesting("kDefaultRequestKey", defaultKey_);
    }
    void TearDown() override {
        kit::BuildSettings::clearOverridesForTesting();
        AppHomeTest::TearDown();
    }
    const std::string defaultKey_ = std::string(49, 'A') + std::string(49, 'z');
};

TEST_F(RequestTokenTest, KeyComesFromKeyStoreThenUserDefaultsThenBuildSetting) {
    EXPECT_EQ(AuthCode::requestKey(), defaultKey_);

    kit::UserDefaults::standard()->setString("skey", "");
    EXPECT_EQ(AuthCode::requestKey(), defaultKey_);
    kit::UserDefaults::standard()->setString("skey", "old-install-key");
    EXPECT_EQ(AuthCode::requestKey(), "old-install-key");

    ASSERT_TRUE(kit::KeyStore::shared()->set("skey", ""));
    EXPECT_EQ(AuthCode::requestKey(), "old-install-key");
    ASSERT_TRUE(kit::KeyStore::shared()->set("skey", "renewed"));
    EXPECT_EQ(AuthCode::requestKey(), "renewed");
}

// The token is the key, its first six characters and the cipher text, with keyc taken from the
// clock's wall time.
TEST_F(RequestTokenTest, TokenLayoutUsesTheClock) {
    clock().setWallTime(kSecondsFrom1970To2001 + 500000000.123456);
    EXPECT_EQ(AuthCode::getMicroTimeForPhpFormat(), "0.12345600 500000000");

    const std::string params = "appid=100&openid=100&page_size=6&page=1";
    std::string token = AuthCode::encryptParamStr(params);
    ASSERT_GE(token.size(), 104u);
    EXPECT_EQ(token.substr(0, 98), defaultKey_);
    EXPECT_EQ(token.substr(98, 6), defaultKey_.substr(0, 6));
    EXPECT_EQ(token.substr(104), AuthCode::authCode(params, defaultKey_, "0.12345600 500000000"));

    ASSERT_TRUE(kit::KeyStore::shared()->set("skey", "abcdefghijklmnopqrstuvwxyz"));
    token = AuthCode::encryptParamStr(params);
    EXPECT_EQ(token, std::string("abcdefghijklmnopqrstuvwxyz") + "abcdef" + kVectors[0].cipher);

    // The prefix counts characters, not bytes: a character is never cut in two.
    ASSERT_TRUE(kit::KeyStore::shared()->set("skey", "密钥abcdefg"));
    token = AuthCode::encryptParamStr(params);
    EXPECT_EQ(token, std::string("密钥abcdefg") + "密钥abcd" +
                         AuthCode::authCode(params, "密钥abcdefg", "0.12345600 500000000"));

    // A short key gives all of itself as the prefix; keyc follows the clock.
    ASSERT_TRUE(kit::KeyStore::shared()->set("skey", "abc"));
    const std::string before = AuthCode::encryptParamStr(params);
    EXPECT_EQ(before.substr(0, 6), "abcabc");
    advance(1.5);
    EXPECT_NE(AuthCode::encryptParamStr(params), before);
}

}  // namespace
