#include "launchad/RWADLaunchInfoDatabaseManager.h"

#include <optional>
#include <set>

#include "kit/foundation/app_home.h"
#include "kit/foundation/clock.h"
#include "kit/foundation/random.h"
#include "kit/foundation/shared_instance.h"

namespace {

constexpr const char* kCreateStatement =
    "CREATE TABLE IF NOT EXISTS %@ (%@ INTEGER  PRIMARY KEY DEFAULT NULL, %@ TEXT DEFAULT NULL, "
    "%@ TEXT DEFAULT NULL, %@ INTEGER DEFAULT NULL, %@ TEXT DEFAULT NULL, %@ INTEGER DEFAULT "
    "NULL, %@ INTEGER DEFAULT NULL, %@ TEXT DEFAULT NULL, %@ TEXT DEFAULT NULL, %@ BOLB DEFAULT "
    "NULL)";
constexpr const char* kInsertStatement =
    "INSERT INTO %@ (ggid, subject, img, static, url, startime, endtime, pinurl,clickurl) VALUES "
    "(?, ?, ?, ?, ?, ?, ?, ?,?)";
constexpr const char* kUpdateStatement =
    "UPDATE '%@' SET  subject = ? ,img = ?, static = ?,url = ?, startime = ?, endtime = ? , "
    "pinurl = ? , clickurl = ?,imgData = ? WHERE ggid = ?";
constexpr const char* kExpiryStatement = "DELETE FROM %@ WHERE %@ < ?";
constexpr const char* kAllRowsStatement = "SELECT * FROM %@";
constexpr const char* kActiveStatement = "SELECT * FROM %@ WHERE %@ < ? AND ? < %@";
constexpr const char* kPictureStatement = "UPDATE '%@' SET imgData = ? WHERE ggid = ?";
// Everything of the file that bears a table's name or belongs to it (indexes, triggers).
constexpr const char* kSchemaEntriesStatement =
    "SELECT type, sql FROM sqlite_master WHERE name = ? COLLATE NOCASE OR tbl_name = ? COLLATE "
    "NOCASE";

const std::vector<std::string>& adColumns() {
    static const std::vector<std::string> columns = {
        "ggid", "subject", "img", "static", "url", "startime", "endtime", "pinurl", "clickurl",
        "imgData"};
    return columns;
}

// The text form of a text property; "(null)" for none.
std::string_view storedText(const std::optional<std::string>& text) {
    return text ? std::string_view(*text) : std::string_view("(null)");
}

std::optional<std::vector<std::uint8_t>> pictureData(const kit::ImagePtr& image) {
    if (!image) return std::nullopt;
    std::vector<std::uint8_t> png = image->pngData();
    if (png.empty()) return std::nullopt;
    return png;
}

std::string templateOf(const RWADStatisticsPtr& statistics) {
    return std::string(storedText(statistics ? statistics->adStatisticsUrl() : std::nullopt));
}

std::string createStatement(const std::string& tableName) {
    std::vector<std::string> names{tableName};
    names.insert(names.end(), adColumns().begin(), adColumns().end());
    return formatStatement(kCreateStatement, names);
}

// The table as SQLite keeps it in the schema once our statement has made it.
std::string madeTable(const std::string& tableName) {
    constexpr std::string_view kIfNotExists = "CREATE TABLE IF NOT EXISTS ";
    return "CREATE TABLE " + createStatement(tableName).substr(kIfNotExists.size());
}

// Made without touching the file (the tables come with its first use), so nothing is waited for
// under the shared instance's lock.
constinit kit::SharedInstance<RWADLaunchInfoDatabaseManager> sharedDataBase{[] {
    return RWADLaunchInfoDatabaseManager::make(
        RWADLaunchInfoDatabaseManager::defaultDataBasePath());
}};

}  // namespace

// The cache of the current app home: a test (or the program) that moves the home gets the one
// there.
RWADLaunchInfoDatabaseManagerPtr RWADLaunchInfoDatabaseManager::sharedInstance() {
    return sharedDataBase.get([](const RWADLaunchInfoDatabaseManager& database) {
        return database.dataBasePath() == defaultDataBasePath();
    });
}

void RWADLaunchInfoDatabaseManager::resetSharedInstanceForTesting() {
    kit::SharedInstance<RWADLaunchInfoDatabaseManager>::reset();
}

std::string RWADLaunchInfoDatabaseManager::defaultDataBasePath() {
    return kit::AppHome::documentsDir() + "/" + kDataBaseFileName;
}

RWADLaunchInfoDatabaseManager::RWADLaunchInfoDatabaseManager(std::string path)
    : DataBaseManager(std::move(path)) {}

double RWADLaunchInfoDatabaseManager::now() {
    return kit::Clock::current().wallNow();
}

void RWADLaunchInfoDatabaseManager::createTables() {
    createTableStars(kStarsTableName);
    createTableStars(kSuspendTableName);
}

void RWADLaunchInfoDatabaseManager::createTableStars(const std::string& tableName) {
    if (isTableExisted(tableName)) return;
    DataBaseConnection db = openDataBase();
    DataBaseStatement(db, createStatement(tableName)).execute();
}

DataBaseManager::Schema RWADLaunchInfoDatabaseManager::schemaState(const DataBaseConnection& db) {
    Schema state = Schema::own;
    for (const std::string tableName : {kStarsTableName, kSuspendTableName}) {
        DataBaseStatement entries(db, kSchemaEntriesStatement);
        entries.bind(std::string_view(tableName)).bind(std::string_view(tableName));
        int count = 0;
        bool made = false;
        while (entries.next()) {
            ++count;
            made = entries.columnText("type") == "table" &&
                   entries.columnText("sql") == madeTable(tableName);
        }
        // Only the table our statement made, with nothing attached to it, holds the ads.
        if (count > 1 || (count == 1 && !made)) return Schema::foreign;
        if (count == 0) state = Schema::incomplete;
    }
    return state;
}

void RWADLaunchInfoDatabaseManager::renewDataIntoTableWithStarInfo(
    const RWADLaunchStarsInfoList& list) {
    renewDataIntoTableWithStarInfoTableName(list, kStarsTableName);
}

void RWADLaunchInfoDatabaseManager::renewSuspendDataIntoTableWithStarInfo(
    const RWADLaunchStarsInfoList& list) {
    renewDataIntoTableWithStarInfoTableName(list, kSuspendTableName);
}

void RWADLaunchInfoDatabaseManager::renewDataIntoTableWithStarInfoTableName(
    const RWADLaunchStarsInfoList& list, const std::string& tableName) {
    DataBaseConnection db = openDataBase();
    DataBaseTransaction transaction(db);
    const std::set<int64_t> existing = cachedIdentities(db, tableName);
    for (const auto& ad : list) {
        if (!ad) continue;
        if (existing.contains(ad->ggID())) {
            updateOneStarInfo(ad, db, tableName);
        } else {
            insertOneStarInfo(ad, db, tableName);
        }
    }
    deleteExpiredStarInfoFromDB(db, tableName);
}

std::set<int64_t> RWADLaunchInfoDatabaseManager::cachedIdentities(const DataBaseConnection& db,
                                                                  const std::string& tableName) {
    std::set<int64_t> identities;
    DataBaseStatement statement(db, formatStatement(kAllRowsStatement, {tableName}));
    while (statement.next()) identities.insert(statement.columnInt64("ggid"));
    return identities;
}

bool RWADLaunchInfoDatabaseManager::checkExistInfo(const RWADLaunchStarsInfoPtr& starInfo,
                                                   const RWADLaunchStarsInfoList& list,
                                                   const DataBaseConnection& /*db*/) {
    return RWADLaunchInfo::existStarInfo(starInfo, list) != nullptr;
}

void RWADLaunchInfoDatabaseManager::insertOneStarInfo(const RWADLaunchStarsInfoPtr& starInfo,
                                                      const DataBaseConnection& db,
                                                      const std::string& tableName) {
    DataBaseStatement statement(db, formatStatement(kInsertStatement, {tableName}));
    statement.bind(starInfo->ggID())
        .bind(storedText(starInfo->subject()))
        .bind(storedText(starInfo->imageString()))
        .bind(starInfo->staticSeconds())
        .bind(storedText(starInfo->url()))
        .bind(starInfo->startTime())
        .bind(starInfo->endTime())
        .bind(std::string_view(templateOf(starInfo->adStatistics())))
        .bind(std::string_view(templateOf(starInfo->adStatisticsClick())));
    statement.execute();
}

void RWADLaunchInfoDatabaseManager::updateOneStarInfo(const RWADLaunchStarsInfoPtr& starInfo,
                                                      const DataBaseConnection& db,
                                                      const std::string& tableName) {
    DataBaseStatement statement(db, formatStatement(kUpdateStatement, {tableName}));
    statement.bind(storedText(starInfo->subject()))
        .bind(storedText(starInfo->imageString()))
        .bind(starInfo->staticSeconds())
        .bind(storedText(starInfo->url()))
        .bind(starInfo->startTime())
        .bind(starInfo->endTime())
        .bind(std::string_view(templateOf(starInfo->adStatistics())))
        .bind(std::string_view(templateOf(starInfo->adStatisticsClick())))
        .bindBlob(pictureData(starInfo->image()))
        .bind(starInfo->ggID());
    statement.execute();
}

void RWADLaunchInfoDatabaseManager::deleteExpiredStarInfoFromDB(const DataBaseConnection& db,
                                                                const std::string& tableName) {
    DataBaseStatement statement(db, formatStatement(kExpiryStatement, {tableName, "endtime"}));
    statement.bind(now());
    statement.execute();
}

RWADLaunchStarsInfoList RWADLaunchInfoDatabaseManager::retrieveStarsDataFromTableWithDB(
    const DataBaseConnection& db, const std::string& tableName) {
    RWADLaunchStarsInfoList list;
    DataBaseStatement statement(db, formatStatement(kAllRowsStatement, {tableName}));
    while (list.size() < kMaxRowsRead && statement.next()) {
        list.push_back(RWADLaunchStarsInfo::itemFromResultSet(statement));
    }
    return list;
}

RWADLaunchStarsInfoList RWADLaunchInfoDatabaseManager::activeStarInfoList() {
    return activeStarInfoListAtTable(kStarsTableName);
}

RWADLaunchStarsInfoList RWADLaunchInfoDatabaseManager::activeSuspendInfoList() {
    return activeStarInfoListAtTable(kSuspendTableName);
}

RWADLaunchStarsInfoList RWADLaunchInfoDatabaseManager::activeStarInfoListAtTable(
    const std::string& tableName) {
    DataBaseConnection db = openDataBase();
    RWADLaunchStarsInfoList list;
    DataBaseStatement statement(
        db, formatStatement(kActiveStatement, {tableName, "startime", "endtime"}));
    const double time = now();
    statement.bind(time).bind(time);
    while (list.size() < kMaxRowsRead && statement.next()) {
        list.push_back(RWADLaunchStarsInfo::itemFromResultSet(statement));
    }
    return list;
}

RWADLaunchStarsInfoPtr RWADLaunchInfoDatabaseManager::startUpImage() {
    DataBaseConnection db = openDataBase();
    DataBaseStatement statement(
        db, formatStatement(kActiveStatement, {kStarsTableName, "startime", "endtime"}));
    const double time = now();
    statement.bind(time).bind(time);
    // The current ads without their pictures: only the one picked has its picture decoded.
    RWADLaunchStarsInfoList active;
    while (active.size() < kMaxRowsRead && statement.next()) {
        active.push_back(RWADLaunchStarsInfo::itemFromResultSet(statement, false));
    }
    if (active.empty()) return nullptr;
    const auto r = static_cast<unsigned long>(kit::random());
    const size_t index = r % active.size();
    RWADLaunchStarsInfoPtr pick = active[index];
    statement.rewind();
    for (size_t row = 0; row <= index; ++row) {
        if (!statement.next()) return pick;
    }
    if (statement.columnInt64("ggid") == pick->ggID()) {
        pick->setImage(RWADLaunchStarsInfo::imageFromResultSet(statement));
    }
    return pick;
}

RWADLaunchInfoPtr RWADLaunchInfoDatabaseManager::oldLauchAD() {
    DataBaseConnection db = openDataBase();
    auto info = RWADLaunchInfo::make();
    info->setStars(retrieveStarsDataFromTableWithDB(db, kStarsTableName));
    info->setSuspends(retrieveStarsDataFromTableWithDB(db, kSuspendTableName));
    return info;
}

void RWADLaunchInfoDatabaseManager::updateStarImage(const kit::ImagePtr& image, int64_t ggID) {
    DataBaseConnection db = openDataBase();
    DataBaseStatement statement(db, formatStatement(kPictureStatement, {kStarsTableName}));
    statement.bindBlob(pictureData(image)).bind(ggID);
    statement.execute();
}
