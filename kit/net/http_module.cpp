// The HTTP module: libcurl behind kit/net/http_module.h.
#include "kit/net/http_module.h"

#include <openssl/ssl.h>

namespace {

// OpenSSL is set up before libcurl asks for it, without its error texts: transfers report
// libcurl's own texts, so those tables would only take memory. (What libcurl's set-up asks for
// later that is already done, it finds done.)
bool setUp() {
    OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_SSL_STRINGS | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS,
                     nullptr);
    return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

// Null when libcurl could not be set up.
extern "C" __attribute__((visibility("default"))) const kit::HttpModule* partygame_http() {
    static const bool ready = setUp();
    static const kit::HttpModule module{
        &curl_multi_init,
        &curl_multi_add_handle,
        &curl_multi_remove_handle,
        &curl_multi_perform,
        &curl_multi_info_read,
        &curl_multi_poll,
        &curl_multi_wakeup,

        &curl_easy_init,
        &curl_easy_reset,
        &curl_easy_cleanup,
        &curl_easy_setopt,
        &curl_easy_getinfo,
        &curl_easy_strerror,
        &curl_slist_append,
        &curl_slist_free_all,

        &curl_url,
        &curl_url_cleanup,
        &curl_url_get,
        &curl_url_set,
        &curl_free,

        &curl_getdate,
    };
    return ready ? &module : nullptr;
}
