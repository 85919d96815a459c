#include "launchad/RWADLaunchInfoDatabaseManager.h"

#include <optional>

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
constexpr const char* kDropStatement = "DROP TABLE IF EXISTS %@";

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

constinit kit::SharedInstance<RWADLaunchInfoDatabaseManager> sharedDataBase{[] {
    auto database = RWADLaunchInfoDatabaseManager::make(
        RWADLaunchInfoDatabaseManager::defaultDataBasePath());
    database->createTables();
    return database;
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
    if (isTableExisted(tableName)) {
        // A table of this name from another program cannot hold the ads: it is made anew.
        DataBaseConnection db = openDataBase();
        if (!db || tableHasColumns(db, tableName, adColumns())) return;
        DataBaseStatement(db, formatStatement(kDropStatement, {tableName})).execute();
    }
    DataBaseConnection db = openDataBase();
    std::vector<std::string> names{tableName};
    names.insert(names.end(), adColumns().begin(), adColumns().end());
    DataBaseStatement(db, formatStatement(kCreateStatement, names)).execute();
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
    const RWADLaunchStarsInfoList existing = retrieveStarsDataFromTableWithDB(db, tableName);
    for (const auto& ad : list) {
        if (!ad) continue;
        if (checkExistInfo(ad, existing, db)) {
            updateOneStarInfo(ad, db, tableName);
        } else {
            insertOneStarInfo(ad, db, tableName);
        }
    }
    deleteExpiredStarInfoFromDB(db, tableName);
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
    while (statement.next()) list.push_back(RWADLaunchStarsInfo::itemFromResultSet(statement));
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
    while (statement.next()) list.push_back(RWADLaunchStarsInfo::itemFromResultSet(statement));
    return list;
}

RWADLaunchStarsInfoPtr RWADLaunchInfoDatabaseManager::startUpImage() {
    const RWADLaunchStarsInfoList active = activeStarInfoList();
    if (active.empty()) return nullptr;
    const auto r = static_cast<unsigned long>(kit::random());
    return active[r % active.size()];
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
