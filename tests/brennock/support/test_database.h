#pragma once
// A database for one test: a SQLite file (through the SQLite ODBC driver)
// or, in the PostgreSQL build, a fresh database on the fixture's server,
// with the production tables in the column order the library relies on.
// Its connection string goes to BRENNOCK_ConnectionString.

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

#include "support/brennock_files.h"

namespace brennock::test {

class TestDatabase {
public:
    /// SQLite in `folder`, or PostgreSQL when built for it.
    explicit TestDatabase(const ScratchFolder& folder);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool postgres() const { return postgres_; }
    const std::string& connectionString() const { return connection_; }

    /// Runs statements (test set-up only; values are literals of the test).
    void Exec(const std::string& sql);
    /// The first column of every row as text ("(null)" for NULL).
    std::vector<std::string> Column(const std::string& sql);
    /// Inserts a firmware row with its bytes bound.
    void InsertFirmware(const std::string& type, const std::string& version, const std::string& bytes,
                        const char* fileName, const std::string& versionInfo, const char* md5);

private:
    void Connect(const std::string& connection, SQLHDBC& dbc);

    bool postgres_ = false;
    std::string admin_;  // the server's own database (PostgreSQL)
    std::string name_;
    std::string connection_;
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
};

}  // namespace brennock::test
