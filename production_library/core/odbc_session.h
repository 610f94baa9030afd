#pragma once
// One database connection for one export call: the environment, the
// connection and up to two statements, given back by Release (or at
// destruction).  Failures are logged with the driver's message line.

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/production_statements.h"

namespace brennock {

/// Settings of the production database.
inline constexpr const char* kConnectionStringKey = "ConnectionString";
inline constexpr const char* kSnTableKey = "SnTable";
/// "sqlserver" or "generic" forces a dialect; otherwise the driver's
/// database name decides.
inline constexpr const char* kSqlDialectKey = "SqlDialect";

bool Succeeded(SQLRETURN rc);

class OdbcSession {
public:
    OdbcSession() = default;
    ~OdbcSession();
    OdbcSession(const OdbcSession&) = delete;
    OdbcSession& operator=(const OdbcSession&) = delete;

    /// Allocates the handles and connects with the ConnectionString setting,
    /// logging the step that failed.  The string is never logged.
    bool Connect();
    /// The dialect of the connected database.
    SqlDialect dialect() const { return dialect_; }

    /// Statement 0 or 1, allocated on first use (a failed allocation leaves
    /// SQL_NULL_HSTMT, which fails the first call that uses it).
    SQLHSTMT Statement(int which);

    /// The driver's message for the handle that failed (the statement, or
    /// the connection for SQL_NULL_HSTMT), at most 127 characters; empty
    /// when the driver has none.
    std::string DriverMessage(SQLHSTMT statement, SQLRETURN* readResult = nullptr) const;
    /// Logs DriverMessage as a line of its own; the result of reading it.
    SQLRETURN LogDriverMessage(SQLHSTMT statement) const;

    /// Frees the statements (the second first), disconnects ("关闭数据库失败"
    /// when `testDisconnect` and it fails) and frees the handles.
    void Release(bool testDisconnect);

private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    SQLHSTMT statements_[2] = {SQL_NULL_HSTMT, SQL_NULL_HSTMT};
    bool allocated_[2] = {false, false};
    bool connected_ = false;
    SqlDialect dialect_ = SqlDialect::Generic;
};

/// A statement's parameters, kept alive from binding to execution.
class ParameterSet {
public:
    explicit ParameterSet(SQLHSTMT statement) : statement_(statement) {}
    /// Narrow text (SQL_C_CHAR → SQL_VARCHAR), zero-terminated.
    SQLRETURN Text(SQLUSMALLINT index, const std::string& value);
    /// UTF-16 text (SQL_C_WCHAR → SQL_WVARCHAR) of a UTF-8 value; SQL_ERROR,
    /// and nothing bound, for a value that is not UTF-8.
    SQLRETURN WideText(SQLUSMALLINT index, const std::string& utf8);
    /// Bytes (SQL_C_BINARY → SQL_VARBINARY).
    SQLRETURN Bytes(SQLUSMALLINT index, const unsigned char* data, std::size_t size);

private:
    struct Held {
        std::string narrow;
        std::u16string wide;
        SQLLEN indicator = 0;
    };
    Held& Hold();

    SQLHSTMT statement_;
    std::vector<std::unique_ptr<Held>> held_;
};

/// SQLExecDirectW and SQLPrepareW of a UTF-8 statement text.
SQLRETURN ExecDirect(SQLHSTMT statement, const std::string& sql);
SQLRETURN Prepare(SQLHSTMT statement, const std::string& sql);

/// A text column read whole through SQLGetData; `isNull` tells NULL.
bool ReadWholeText(SQLHSTMT statement, SQLUSMALLINT column, std::string& value, bool& isNull);

}  // namespace brennock
