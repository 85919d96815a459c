// The token cipher's steps over outside texts, checked against the development server's own
// implementation of the wire format (which shares no code with the app): the two encipher alike,
// and the server reads back what the app enciphered.
#include "devserver/token_cipher.h"

#include "fuzz_support.h"
#include "net/AuthCode.h"
#include "net/Hexadecimal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first line is the key, the second the micro-time text, the rest the parameter text.
    const auto [key, rest] = fuzz::splitLine(fuzz::text(data, size));
    const auto [microTime, plain] = fuzz::splitLine(rest);

    const std::string keyc = AuthCode::getKeyc(4, microTime);
    const std::string cipher = AuthCode::authCode(plain, key, microTime);
    FUZZ_CHECK(cipher == devserver::authCode(plain, key, keyc));
    if (!key.empty()) {
        const auto reading =
            devserver::decipherToken(devserver::makeToken(plain, key, keyc), {std::string(key)});
        FUZZ_CHECK(reading.deciphered && reading.plainText == plain);
    }
    AuthCode::MD5String(plain);
    AuthCode::getResult(
        plain, AuthCode::swapBoxArray(AuthCode::getBoxArray(), AuthCode::getRndKeyArray(key)));
    stringFromHexString(plain);
    stringToHex(plain);
    return 0;
}
