// The token cipher. Requests that do not send their parameters in clear carry one form field
// "token": the request key, its first six characters, and the parameter text enciphered under the
// key (MD5-derived RC4 key, Base64 without "=" padding). The server recovers the parameters from
// it, so the layout below is a wire format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace AuthCode {

using ByteBox = std::array<uint8_t, 256>;

// MD5 of the text's UTF-8 bytes as 32 lower-case hex digits.
std::string MD5String(std::string_view text);

// The token for a parameter text: request key + its first six characters + authCode(params).
std::string encryptParamStr(std::string_view paramStr);

// The key of the next request: the key store's "skey" when non-empty, else a non-empty "skey"
// left in the user defaults, else the build setting kDefaultRequestKey.
std::string requestKey();

// Enciphers `plain` under `key`; the 4-character keyc comes from the current micro-time text.
std::string authCode(std::string_view plain, std::string_view key);
// The same with a given micro-time text (the form of getMicroTimeForPhpFormat).
std::string authCode(std::string_view plain, std::string_view key, std::string_view microTime);

// The steps of authCode, in the order it takes them.
// The last n characters of the MD5 text of the micro-time text.
std::string getKeyc(size_t n, std::string_view microTime);
std::string getKeyc(size_t n);
// The current time (seconds since 2001-01-01 UTC) as "0.<6 fraction digits>00 <whole seconds>".
std::string getMicroTimeForPhpFormat();
std::string microTimeText(double secondsSince2001);
// keyA followed by MD5(keyA + keyc).
std::string getCryptKey(std::string_view keyA, std::string_view keyc);
// Ten zeros, the first 16 characters of MD5(plain + keyB), then plain.
std::string getTempString(std::string_view plain, std::string_view keyB);
// 256 key bytes: the crypt key's character codes repeated.
ByteBox getRndKeyArray(std::string_view cryptKey);
// The identity permutation.
ByteBox getBoxArray();
// RC4 key scheduling of `box` with the key bytes.
ByteBox swapBoxArray(ByteBox box, const ByteBox& rndKey);
// RC4 keystream over `bytes` from the scheduled permutation; as many bytes out as in.
std::string getResult(std::string_view bytes, ByteBox box);

// The Base64 step, replaceable so that tests can make it run out of memory (throw
// std::bad_alloc). nullptr = the standard encoder.
void setBase64EncoderForTesting(std::function<std::string(std::string_view)> encoder);

}  // namespace AuthCode
