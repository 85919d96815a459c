/*
 * Points the API and content base-URL build settings at a running development server.
 */
#include "support/dev_server.h"

#include "kit/foundation/bundle.h"

namespace pgtest {

void installAsBuildSettings(const devserver::DevServer& server) {
    kit::BuildSettings::overrideForTesting("kDefaultApiBaseUrl", server.apiBaseUrl());
    kit::BuildSettings::overrideForTesting("kContentApiBaseUrl", server.contentBaseUrl());
}

}  // namespace pgtest
