// libcurl for kit/net: the HTTP module (kit/net/http_module.h), loaded the first time an address
// is read or a request starts, or earlier in the background when the program asks for it.
#pragma once

#include "kit/foundation/error.h"

namespace kit {

struct HttpModule;

// Starts loading the HTTP module on a background thread, so that the program's first address and
// request find it loaded instead of waiting for it. A program calls it early in its start, once
// what its first frame needs is loaded (two loads at once take turns). Any thread; nothing when
// the module is loaded or loading already.
void loadHttpModuleInBackground();

namespace net_detail {

// The HTTP module, loaded by the first call from any thread (calls meanwhile wait for it); null
// when it can't be loaded, after one console line saying why. It stays loaded.
const HttpModule* httpModule();
// Why httpModule() is null: the module's error.
const Error& httpModuleError();

}  // namespace net_detail

}  // namespace kit
