// The base of the app's SQLite databases: one connection to one file, behind one lock.
//
// - The file is opened on first use and stays open; every operation takes the lock for as long
//   as it holds the connection (openDataBase), so operations from the main thread, background
//   queues and download completions run one after the other and no write is lost. A busy
//   time-out covers another process holding the file.
// - A file that is not a database (or is damaged) is removed and made anew, and createTables()
//   runs again, so the caller goes on with an empty database instead of failing for good.
// - Failures are not reported: a statement that fails leaves the data as it was, a query that
//   fails reads no rows.
//
// Any thread.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DataBaseManager;

// The open connection, held for the length of one operation: it keeps the database's lock. The
// lock is re-entrant, so one thread may hold two at once.
class DataBaseConnection {
  public:
    DataBaseConnection(DataBaseConnection&&) noexcept = default;
    ~DataBaseConnection();

    // Null when the file could not be opened.
    sqlite3* handle() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    DataBaseManager& manager() const { return *manager_; }

  private:
    friend class DataBaseManager;
    DataBaseConnection(DataBaseManager& manager, std::unique_lock<std::recursive_mutex> lock,
                       sqlite3* handle);

    DataBaseManager* manager_;
    std::unique_lock<std::recursive_mutex> lock_;
    sqlite3* handle_;
};

// One prepared statement with its parameters bound in order (1, 2, ...) and its rows read by
// column name. A statement that does not prepare binds and steps nothing.
class DataBaseStatement {
  public:
    DataBaseStatement(const DataBaseConnection& connection, const std::string& sql);
    ~DataBaseStatement();
    DataBaseStatement(const DataBaseStatement&) = delete;
    DataBaseStatement& operator=(const DataBaseStatement&) = delete;

    bool isPrepared() const { return statement_ != nullptr; }

    // ---- parameters, in order ----
    DataBaseStatement& bind(int64_t value);
    DataBaseStatement& bind(double value);
    DataBaseStatement& bind(std::string_view text);
    // Bytes as a blob; none binds NULL.
    DataBaseStatement& bindBlob(const std::optional<std::vector<std::uint8_t>>& bytes);

    // Runs a statement that returns no rows; true when it ran to the end.
    bool execute();
    // Moves to the next row; false after the last (or on failure).
    bool next();

    // ---- the current row ----
    bool columnIsNull(std::string_view name) const;
    // Text of the column; none for NULL or an unknown column.
    std::optional<std::string> columnText(std::string_view name) const;
    int64_t columnInt64(std::string_view name) const;
    // The blob's bytes; none for NULL or an unknown column.
    std::optional<std::string> columnBlob(std::string_view name) const;

  private:
    int columnIndex(std::string_view name) const;
    void noteResult(int rc);

    DataBaseManager* manager_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    int nextParameter_ = 1;
    std::map<std::string, int, std::less<>> columns_;
};

// The statements run while it lives as one transaction (one write of the file instead of one per
// statement): all of them, or none when the commit fails. Without a transaction (the file busy
// beyond the time-out) they run one by one as before.
class DataBaseTransaction {
  public:
    explicit DataBaseTransaction(const DataBaseConnection& connection);
    ~DataBaseTransaction();
    DataBaseTransaction(const DataBaseTransaction&) = delete;
    DataBaseTransaction& operator=(const DataBaseTransaction&) = delete;

  private:
    const DataBaseConnection& connection_;
    bool begun_ = false;
};

class DataBaseManager {
  public:
    static constexpr int kBusyTimeoutMilliseconds = 5000;

    explicit DataBaseManager(std::string path);
    virtual ~DataBaseManager();
    DataBaseManager(const DataBaseManager&) = delete;
    DataBaseManager& operator=(const DataBaseManager&) = delete;

    const std::string& dataBasePath() const { return path_; }

    // The connection (the file is created when missing), holding the lock until it is let go.
    DataBaseConnection openDataBase();

    // Whether the table is in the database.
    bool isTableExisted(const std::string& tableName);

    // Whether the table holds every one of the columns.
    bool tableHasColumns(const DataBaseConnection& connection, const std::string& tableName,
                         const std::vector<std::string>& columns);

    // Makes the tables of a new file; the base makes none. Runs again whenever a damaged file has
    // been replaced.
    virtual void createTables() {}

    // For statements: a result code that shows the file is damaged or not a database makes the
    // next openDataBase start a new file.
    void noteResult(int rc);

  private:
    bool openFile();
    void closeFile();
    bool removeFiles();

    friend class DataBaseConnection;
    std::string path_;
    std::recursive_mutex mutex_;
    sqlite3* handle_ = nullptr;
    bool damaged_ = false;
    bool rebuilding_ = false;
    int holders_ = 0;  // connections held now (on the thread that holds the lock)
};

// A statement pattern with "%@" standing for each name in turn.
std::string formatStatement(std::string_view pattern, const std::vector<std::string>& names);
