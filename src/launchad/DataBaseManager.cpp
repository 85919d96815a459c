#include "launchad/DataBaseManager.h"

#include <unistd.h>

#include <utility>

// ---- connection ----

DataBaseConnection::DataBaseConnection(DataBaseManager& manager,
                                       std::unique_lock<std::recursive_mutex> lock,
                                       sqlite3* handle)
    : manager_(&manager), lock_(std::move(lock)), handle_(handle) {}

DataBaseConnection::~DataBaseConnection() {
    if (lock_.owns_lock()) --manager_->holders_;
}

// ---- statement ----

DataBaseStatement::DataBaseStatement(const DataBaseConnection& connection, const std::string& sql)
    : manager_(&connection.manager()) {
    if (!connection) return;
    const int rc = sqlite3_prepare_v2(connection.handle(), sql.c_str(), -1, &statement_, nullptr);
    if (rc != SQLITE_OK) {
        noteResult(rc);
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        return;
    }
    const int count = sqlite3_column_count(statement_);
    for (int i = 0; i < count; ++i) {
        if (const char* name = sqlite3_column_name(statement_, i)) columns_.emplace(name, i);
    }
}

DataBaseStatement::~DataBaseStatement() {
    sqlite3_finalize(statement_);
}

void DataBaseStatement::noteResult(int rc) {
    manager_->noteResult(rc);
}

DataBaseStatement& DataBaseStatement::bind(int64_t value) {
    if (statement_) sqlite3_bind_int64(statement_, nextParameter_, value);
    ++nextParameter_;
    return *this;
}

DataBaseStatement& DataBaseStatement::bind(double value) {
    if (statement_) sqlite3_bind_double(statement_, nextParameter_, value);
    ++nextParameter_;
    return *this;
}

DataBaseStatement& DataBaseStatement::bind(std::string_view text) {
    if (statement_) {
        sqlite3_bind_text64(statement_, nextParameter_, text.data(), text.size(),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    ++nextParameter_;
    return *this;
}

DataBaseStatement& DataBaseStatement::bindBlob(
    const std::optional<std::vector<std::uint8_t>>& bytes) {
    if (statement_) {
        if (!bytes) {
            sqlite3_bind_null(statement_, nextParameter_);
        } else if (bytes->empty()) {
            sqlite3_bind_zeroblob(statement_, nextParameter_, 0);
        } else {
            sqlite3_bind_blob64(statement_, nextParameter_, bytes->data(), bytes->size(),
                                SQLITE_TRANSIENT);
        }
    }
    ++nextParameter_;
    return *this;
}

bool DataBaseStatement::execute() {
    if (!statement_) return false;
    const int rc = sqlite3_step(statement_);
    noteResult(rc);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

bool DataBaseStatement::next() {
    if (!statement_) return false;
    const int rc = sqlite3_step(statement_);
    noteResult(rc);
    return rc == SQLITE_ROW;
}

int DataBaseStatement::columnIndex(std::string_view name) const {
    auto it = columns_.find(name);
    return it == columns_.end() ? -1 : it->second;
}

bool DataBaseStatement::columnIsNull(std::string_view name) const {
    const int i = columnIndex(name);
    return i < 0 || sqlite3_column_type(statement_, i) == SQLITE_NULL;
}

std::optional<std::string> DataBaseStatement::columnText(std::string_view name) const {
    if (columnIsNull(name)) return std::nullopt;
    const int i = columnIndex(name);
    const auto* text = sqlite3_column_text(statement_, i);
    const int length = sqlite3_column_bytes(statement_, i);
    if (!text) return std::string();
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

int64_t DataBaseStatement::columnInt64(std::string_view name) const {
    const int i = columnIndex(name);
    return i < 0 ? 0 : sqlite3_column_int64(statement_, i);
}

std::optional<std::string> DataBaseStatement::columnBlob(std::string_view name) const {
    if (columnIsNull(name)) return std::nullopt;
    const int i = columnIndex(name);
    const void* bytes = sqlite3_column_blob(statement_, i);
    const int length = sqlite3_column_bytes(statement_, i);
    if (!bytes) return std::string();
    return std::string(static_cast<const char*>(bytes), static_cast<size_t>(length));
}

// ---- transaction ----

DataBaseTransaction::DataBaseTransaction(const DataBaseConnection& connection)
    : connection_(connection) {
    begun_ = DataBaseStatement(connection_, "BEGIN IMMEDIATE").execute();
}

DataBaseTransaction::~DataBaseTransaction() {
    if (!begun_) return;
    if (!DataBaseStatement(connection_, "COMMIT").execute()) {
        DataBaseStatement(connection_, "ROLLBACK").execute();
    }
}

// ---- manager ----

DataBaseManager::DataBaseManager(std::string path) : path_(std::move(path)) {}

DataBaseManager::~DataBaseManager() {
    closeFile();
}

DataBaseConnection DataBaseManager::openDataBase() {
    std::unique_lock lock(mutex_);
    // The file is only replaced while no one on this thread holds the connection.
    const bool outermost = holders_ == 0;
    ++holders_;
    bool fresh = false;
    if (damaged_ && outermost) {
        closeFile();
        removeFiles();
        damaged_ = false;
        fresh = true;
    }
    if (!handle_) {
        if (!openFile()) return DataBaseConnection(*this, std::move(lock), nullptr);
        // A file that is there but is no database is replaced by a new one.
        if (damaged_ && outermost) {
            closeFile();
            removeFiles();
            damaged_ = false;
            fresh = true;
            if (!openFile()) return DataBaseConnection(*this, std::move(lock), nullptr);
        }
    }
    if (fresh && !rebuilding_) {
        rebuilding_ = true;
        createTables();
        rebuilding_ = false;
    }
    return DataBaseConnection(*this, std::move(lock), handle_);
}

bool DataBaseManager::openFile() {
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(path_.c_str(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(handle);
        return false;
    }
    sqlite3_busy_timeout(handle, kBusyTimeoutMilliseconds);
    handle_ = handle;
    // The first read of the schema tells a database from any other file.
    noteResult(sqlite3_exec(handle_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                            nullptr));
    return true;
}

void DataBaseManager::closeFile() {
    if (handle_) sqlite3_close_v2(handle_);
    handle_ = nullptr;
}

bool DataBaseManager::removeFiles() {
    bool removed = ::unlink(path_.c_str()) == 0;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((path_ + suffix).c_str());
    return removed;
}

void DataBaseManager::noteResult(int rc) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        std::lock_guard lock(mutex_);
        damaged_ = true;
    }
}

bool DataBaseManager::isTableExisted(const std::string& tableName) {
    DataBaseConnection connection = openDataBase();
    DataBaseStatement statement(
        connection, "select count(*) as 'count' from sqlite_master where type ='table' and name = ?");
    statement.bind(std::string_view(tableName));
    if (!statement.next()) return false;
    return statement.columnInt64("count") != 0;
}

bool DataBaseManager::tableHasColumns(const DataBaseConnection& connection,
                                      const std::string& tableName,
                                      const std::vector<std::string>& columns) {
    DataBaseStatement statement(connection, "SELECT name FROM pragma_table_info(?)");
    statement.bind(std::string_view(tableName));
    std::vector<std::string> present;
    while (statement.next()) {
        if (auto name = statement.columnText("name")) present.push_back(*name);
    }
    for (const std::string& column : columns) {
        bool found = false;
        for (const std::string& name : present) {
            if (sqlite3_stricmp(name.c_str(), column.c_str()) == 0) found = true;
        }
        if (!found) return false;
    }
    return true;
}

std::string formatStatement(std::string_view pattern, const std::vector<std::string>& names) {
    std::string sql;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '@') {
            if (next < names.size()) sql += names[next];
            ++next;
            ++i;
        } else {
            sql += pattern[i];
        }
    }
    return sql;
}
