// Prints the start-up ads cached in an app home's ad database, one a line as its identity and
// whether its picture is there ("501 picture", "502 none"): how the end-to-end runs look into the
// cache. Prints nothing when the home has no ad database yet.
//
//     ad_cache_dump HOME
#include <cstdio>

#include "kit/foundation/app_home.h"
#include "launchad/RWADLaunchInfoDatabaseManager.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ad_cache_dump HOME\n");
        return 2;
    }
    kit::AppHome::setRoot(argv[1]);
    const std::string path = RWADLaunchInfoDatabaseManager::defaultDataBasePath();
    if (!kit::fileExists(path)) return 0;
    RWADLaunchInfoPtr cached = RWADLaunchInfoDatabaseManager::make(path)->oldLauchAD();
    for (const auto& ad : cached->stars().value_or(RWADLaunchStarsInfoList{})) {
        std::printf("%lld %s\n", static_cast<long long>(ad->ggID()), ad->image() ? "picture" : "none");
    }
    return 0;
}
