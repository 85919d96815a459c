// The development server (devserver/dev_server.h) in tests: start one in-process on a free port
// and point the build settings at it; pgtest::AppHomeTest clears the overrides afterwards.
#pragma once

#include "devserver/dev_server.h"

namespace pgtest {

// kDefaultApiBaseUrl = server.apiBaseUrl(), kContentApiBaseUrl = server.contentBaseUrl().
void installAsBuildSettings(const devserver::DevServer& server);

}  // namespace pgtest
