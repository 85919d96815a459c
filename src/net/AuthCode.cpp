#include "net/AuthCode.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

#include "kit/foundation/bundle.h"
#include "kit/foundation/clock.h"
#include "kit/foundation/digest.h"
#include "kit/foundation/key_store.h"
#include "kit/foundation/log.h"
#include "kit/foundation/user_defaults.h"

namespace AuthCode {

namespace {

// Seconds from 1970-01-01 to 2001-01-01, both UTC.
constexpr double kSecondsFrom1970To2001 = 978307200.0;
constexpr const char* kRequestKeyName = "skey";

std::mutex& encoderMutex() {
    static std::mutex m;
    return m;
}

std::function<std::string(std::string_view)>& encoderOverride() {
    static std::function<std::string(std::string_view)> f;
    return f;
}

std::string encodeBase64(std::string_view bytes) {
    std::function<std::string(std::string_view)> encoder;
    {
        std::lock_guard lock(encoderMutex());
        encoder = encoderOverride();
    }
    return encoder ? encoder(bytes) : kit::base64Encode(bytes);
}

std::string firstChars(std::string_view s, size_t n) {
    return std::string(s.substr(0, n));
}

// The first n characters of a UTF-8 text (all of it when shorter); a character is never cut.
std::string firstCharacters(std::string_view s, size_t n) {
    size_t end = 0;
    for (size_t count = 0; end < s.size(); ++end) {
        const bool startsCharacter = (static_cast<unsigned char>(s[end]) & 0xC0) != 0x80;
        if (startsCharacter && count++ == n) break;
    }
    return std::string(s.substr(0, end));
}

std::string lastChars(std::string_view s, size_t n) {
    return std::string(n >= s.size() ? s : s.substr(s.size() - n));
}

}  // namespace

std::string MD5String(std::string_view text) {
    return kit::md5Hex(text);
}

std::string microTimeText(double secondsSince2001) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", secondsSince2001);
    std::string text(buf);
    std::string whole = text, fraction = "000000";
    if (auto dot = text.find('.'); dot != std::string::npos) {
        whole = text.substr(0, dot);
        fraction = text.substr(dot + 1);
    }
    return "0." + fraction + "00 " + whole;
}

std::string getMicroTimeForPhpFormat() {
    return microTimeText(kit::Clock::current().wallNow() - kSecondsFrom1970To2001);
}

std::string getKeyc(size_t n, std::string_view microTime) {
    return lastChars(MD5String(microTime), n);
}

std::string getKeyc(size_t n) {
    return getKeyc(n, getMicroTimeForPhpFormat());
}

std::string getCryptKey(std::string_view keyA, std::string_view keyc) {
    std::string a(keyA);
    return a + MD5String(a + std::string(keyc));
}

std::string getTempString(std::string_view plain, std::string_view keyB) {
    std::string p(plain);
    return "0000000000" + firstChars(MD5String(p + std::string(keyB)), 16) + p;
}

ByteBox getRndKeyArray(std::string_view cryptKey) {
    ByteBox key{};
    if (cryptKey.empty()) return key;
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(cryptKey[i % cryptKey.size()]);
    }
    return key;
}

ByteBox getBoxArray() {
    ByteBox box{};
    for (size_t i = 0; i < box.size(); ++i) box[i] = static_cast<uint8_t>(i);
    return box;
}

ByteBox swapBoxArray(ByteBox box, const ByteBox& rndKey) {
    unsigned j = 0;
    for (size_t i = 0; i < box.size(); ++i) {
        j = (j + box[i] + rndKey[i]) % 256;
        std::swap(box[i], box[j]);
    }
    return box;
}

std::string getResult(std::string_view bytes, ByteBox box) {
    std::string out(bytes.size(), '\0');
    unsigned a = 0, j = 0;
    for (size_t k = 0; k < bytes.size(); ++k) {
        a = (a + 1) % 256;
        j = (j + box[a]) % 256;
        std::swap(box[a], box[j]);
        uint8_t s = box[(box[a] + box[j]) % 256];
        out[k] = static_cast<char>(static_cast<uint8_t>(bytes[k]) ^ s);
    }
    return out;
}

std::string authCode(std::string_view plain, std::string_view key, std::string_view microTime) {
    const std::string k = MD5String(key);
    const std::string keyA = MD5String(firstChars(k, 16));
    const std::string keyB = MD5String(lastChars(k, 16));
    const std::string keyc = getKeyc(4, microTime);
    const std::string cryptKey = getCryptKey(keyA, keyc);
    const std::string temp = getTempString(plain, keyB);
    const ByteBox box = swapBoxArray(getBoxArray(), getRndKeyArray(cryptKey));
    const std::string cipher = getResult(temp, box);

    std::string base64;
    try {
        base64 = encodeBase64(cipher);
    } catch (const std::bad_alloc&) {
        kit::logLine("No enough memory.");
        std::exit(EXIT_FAILURE);
    }
    std::erase(base64, '=');
    return keyc + base64;
}

std::string authCode(std::string_view plain, std::string_view key) {
    return authCode(plain, key, getMicroTimeForPhpFormat());
}

std::string requestKey() {
    if (auto stored = kit::KeyStore::shared()->get(kRequestKeyName); stored && !stored->empty()) {
        return *stored;
    }
    if (auto old = kit::UserDefaults::standard()->stringForKey(kRequestKeyName);
        old && !old->empty()) {
        return *old;
    }
    return kit::BuildSettings::value("kDefaultRequestKey");
}

std::string encryptParamStr(std::string_view paramStr) {
    const std::string key = requestKey();
    return key + firstCharacters(key, 6) + authCode(paramStr, key);
}

void setBase64EncoderForTesting(std::function<std::string(std::string_view)> encoder) {
    std::lock_guard lock(encoderMutex());
    encoderOverride() = std::move(encoder);
}

}  // namespace AuthCode
