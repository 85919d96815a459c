// Between kit/net and the HTTP module ("http", kit/foundation/module.h), which holds libcurl and
// the TLS libraries under it: it is loaded with the first address read or request started (or
// earlier, in the background: kit/net/http_module_loader.h), so that starting the program does
// not wait for those libraries.
#pragma once

#include <curl/curl.h>

namespace kit {

// What the HTTP module's entry kHttpModuleEntry returns a pointer to: libcurl's functions, each
// as libcurl documents it. The entry sets libcurl up (curl_global_init, with OpenSSL's error texts
// left out) before it first answers. Any thread, as libcurl allows.
struct HttpModule {
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
    CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
    CURLMcode (*multi_perform)(CURLM* multi, int* running);
    CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
    CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd extra[], unsigned extraCount, int timeoutMs,
                            int* ready);
    CURLMcode (*multi_wakeup)(CURLM* multi);

    CURL* (*easy_init)();
    void (*easy_reset)(CURL* easy);
    void (*easy_cleanup)(CURL* easy);
    CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
    CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);
    const char* (*easy_strerror)(CURLcode code);
    curl_slist* (*slist_append)(curl_slist* list, const char* line);
    void (*slist_free_all)(curl_slist* list);

    CURLU* (*url)();
    void (*url_cleanup)(CURLU* handle);
    CURLUcode (*url_get)(CURLU* handle, CURLUPart what, char** part, unsigned flags);
    CURLUcode (*url_set)(CURLU* handle, CURLUPart what, const char* part, unsigned flags);
    void (*free)(void* pointer);

    time_t (*getdate)(const char* text, const time_t* unused);
};
inline constexpr const char* kHttpModule = "http";
inline constexpr const char* kHttpModuleEntry = "partygame_http";

}  // namespace kit
