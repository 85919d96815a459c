// Prints the start-up ads cached in an app home's ad database, one a line as its identity and
// whether its picture is there ("501 picture", "502 none"): how the end-to-end runs look into the
// cache. Prints nothing when the home has no ad database yet.
//
//     ad_cache_dump HOME
//     ad_cache_dump --foreign HOME   makes the home's ad database a SQLite file of another program:
//                                    a table of the ads' name with other columns, and one more
//
#include <sqlite3.h>

#include <cstdio>
#include <cstring>

#include "kit/foundation/app_home.h"
#include "launchad/RWADLaunchInfoDatabaseManager.h"

namespace {

int makeForeign() {
    const std::string path = RWADLaunchInfoDatabaseManager::defaultDataBasePath();
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    int rc = sqlite3_open(path.c_str(), &db);
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db,
                          "CREATE TABLE ADLaunchInfoStarsTableNameV2 (id INTEGER, name TEXT);"
                          "INSERT INTO ADLaunchInfoStarsTableNameV2 VALUES (1, 'other');"
                          "CREATE TABLE notes (body TEXT);",
                          nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool foreign = argc == 3 && std::strcmp(argv[1], "--foreign") == 0;
    if (argc != 2 && !foreign) {
        std::fprintf(stderr, "usage: ad_cache_dump [--foreign] HOME\n");
        return 2;
    }
    kit::AppHome::setRoot(argv[argc - 1]);
    if (foreign) return kit::AppHome::prepare() ? 1 : makeForeign();
    const std::string path = RWADLaunchInfoDatabaseManager::defaultDataBasePath();
    if (!kit::fileExists(path)) return 0;
    RWADLaunchInfoPtr cached = RWADLaunchInfoDatabaseManager::make(path)->oldLauchAD();
    for (const auto& ad : cached->stars().value_or(RWADLaunchStarsInfoList{})) {
        std::printf("%lld %s\n", static_cast<long long>(ad->ggID()), ad->image() ? "picture" : "none");
    }
    return 0;
}
