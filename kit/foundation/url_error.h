// Error values of URL loading: the HTTP client, picture downloads and web views. A failed
// connection or load reports one of these codes in the domain kUrlErrorDomain; they are all
// negative and below -900, so they never collide with the result codes that servers put in their
// replies (801, -11, 9, ...).
#pragma once

namespace kit {

inline constexpr const char* kUrlErrorDomain = "kit.url";

enum UrlErrorCode : long {
    kUrlErrorUnknown = -1,
    kUrlErrorCancelled = -999,  // never reported to a delegate; cancelled work stays silent
    kUrlErrorTimedOut = -1001,
    kUrlErrorBadUrl = -1002,  // malformed, or not http/https
    kUrlErrorCannotFindHost = -1003,
    kUrlErrorCannotConnectToHost = -1004,
    kUrlErrorNetworkConnectionLost = -1005,
    kUrlErrorTooManyRedirects = -1007,
    kUrlErrorBadServerResponse = -1011,
    kUrlErrorCannotDecodeContentData = -1016,
    kUrlErrorDataLengthExceedsMaximum = -1103,
    kUrlErrorSecureConnectionFailed = -1200,
    kUrlErrorServerCertificateUntrusted = -1202,
};

}  // namespace kit
