// The start-up ad cache: the ads of the last ad lists with their pictures, in the SQLite file
// "AdDatabase.sqlite" of the app's Documents folder, so that a launch can show a current ad at
// once.
//
// Two tables with the same columns: "ADLaunchInfoStarsTableNameV2" (the start-up ads) and
// "ADLaunchInfoSuspendTableName" (the second list). A renewal updates the rows of cached
// identities, inserts the others (without picture) and then deletes the rows whose end time has
// passed, all in one transaction; pictures are written by updates and by updateStarImage. A
// missing text is written as "(null)". An ad is current when its start time < now < its end time,
// now being the current UNIX time (fractional, bound as a number, so the comparison is numeric in
// every locale).
//
// The tables are made by the first use of the file. The file is the cache only when each table is
// there as the cache makes it, with nothing attached to it (no view or index or trigger of its
// name); any other file (another program's, a hostile one) is set aside and made anew. Other
// tables of the file are left alone.
//
// Reads are bounded: a query reads at most kMaxRowsRead rows, and the pick of a start-up ad decodes
// the picture of the one ad picked only.
//
// Any thread: the operations run one at a time on the one connection; on the main thread they
// wait for it no longer than a frame or two (see DataBaseManager), and find nothing otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/graphics/image.h"
#include "launchad/DataBaseManager.h"
#include "launchad/RWADLaunchInfo.h"
#include "launchad/RWADLaunchStarsInfo.h"

class RWADLaunchInfoDatabaseManager;
using RWADLaunchInfoDatabaseManagerPtr = std::shared_ptr<RWADLaunchInfoDatabaseManager>;

class RWADLaunchInfoDatabaseManager : public DataBaseManager {
  public:
    static constexpr const char* kDataBaseFileName = "AdDatabase.sqlite";
    static constexpr const char* kStarsTableName = "ADLaunchInfoStarsTableNameV2";
    static constexpr const char* kSuspendTableName = "ADLaunchInfoSuspendTableName";
    static constexpr size_t kMaxRowsRead = 100;

    // The one cache, over the file in the app's Documents folder.
    static RWADLaunchInfoDatabaseManagerPtr sharedInstance();
    // Tests: the next sharedInstance makes a new cache (over the app home of that moment).
    static void resetSharedInstanceForTesting();
    static std::string defaultDataBasePath();

    static RWADLaunchInfoDatabaseManagerPtr make(std::string path) {
        return std::make_shared<RWADLaunchInfoDatabaseManager>(std::move(path));
    }
    explicit RWADLaunchInfoDatabaseManager(std::string path);

    // Both tables, each only when it is missing.
    void createTables() override;
    void createTableStars(const std::string& tableName);

    // ---- renewal ----
    void renewDataIntoTableWithStarInfo(const RWADLaunchStarsInfoList& list);
    void renewSuspendDataIntoTableWithStarInfo(const RWADLaunchStarsInfoList& list);
    void renewDataIntoTableWithStarInfoTableName(const RWADLaunchStarsInfoList& list,
                                                 const std::string& tableName);
    // Whether the list holds an ad of the same identity (the connection is not used).
    bool checkExistInfo(const RWADLaunchStarsInfoPtr& starInfo,
                        const RWADLaunchStarsInfoList& list, const DataBaseConnection& db);
    void insertOneStarInfo(const RWADLaunchStarsInfoPtr& starInfo, const DataBaseConnection& db,
                           const std::string& tableName);
    void updateOneStarInfo(const RWADLaunchStarsInfoPtr& starInfo, const DataBaseConnection& db,
                           const std::string& tableName);
    void deleteExpiredStarInfoFromDB(const DataBaseConnection& db, const std::string& tableName);

    // ---- reading ----
    // Every row (up to kMaxRowsRead), in the database's order.
    RWADLaunchStarsInfoList retrieveStarsDataFromTableWithDB(const DataBaseConnection& db,
                                                             const std::string& tableName);
    RWADLaunchStarsInfoList activeStarInfoList();
    RWADLaunchStarsInfoList activeSuspendInfoList();
    RWADLaunchStarsInfoList activeStarInfoListAtTable(const std::string& tableName);
    // One current start-up ad picked with random(); null when none is current.
    RWADLaunchStarsInfoPtr startUpImage();
    // Every row of both tables, whatever their times.
    RWADLaunchInfoPtr oldLauchAD();

    // Stores the picture (PNG) in the start-up ad row of the identity, if there is one.
    void updateStarImage(const kit::ImagePtr& image, int64_t ggID);

    // The current UNIX time that the queries compare with.
    static double now();

  protected:
    Schema schemaState(const DataBaseConnection& db) override;

  private:
    // The identities of every row of the table.
    std::set<int64_t> cachedIdentities(const DataBaseConnection& db, const std::string& tableName);
};
