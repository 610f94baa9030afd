/*
 * Builds a throwaway database through ODBC, creates its tables and publishes its connection string
 * and a table name in the environment until the destructor clears both. One environment handle
 * serves the connection kept in dbc_, which Exec, Column and InsertFirmware share, and in the
 * PostgreSQL build also two short connections to the server's own database that create and drop
 * the test's. A failed connection or statement is thrown as std::runtime_error with the ODBC
 * diagnostic, except while dropping.
 */
#include "support/test_database.h"
#include "checkout_paths.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace brennock::test {
namespace {

// Reads the first diagnostic record only. The buffers start zeroed, so a handle without a record
// yields just the separating blank, and a message beyond 511 characters is cut.
std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[512] = {};
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
}

// SQL_NO_DATA passes too: ODBC 3 returns it for a searched update or delete that touches no row,
// which is no failure.
void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const std::string& what)
{
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA) {
        throw std::runtime_error(what + ": " + Diagnostic(type, handle));
    }
}

// Changes the first match only, and throws when there is none, so a test cannot end up working in
// the server's own database by accident. The SQLite build does not call it, hence maybe_unused.
[[maybe_unused]] std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("no " + from + " in the connection string");
    return text.replace(at, from.size(), to);
}

}  // namespace

TestDatabase::TestDatabase(const ScratchFolder& folder)
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    // The driver manager wants the ODBC version declared before a connection handle is allocated
    // from this environment.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    std::string blob = "BLOB";
#ifdef BRENNOCK_TEST_POSTGRES
    postgres_ = true;
    blob = "BYTEA";
    admin_ = Slurp(BRENNOCK_TEST_POSTGRES_CONNECTION_FILE);
    if (admin_.empty()) throw std::runtime_error("the PostgreSQL fixture wrote no connection string");
    static std::atomic<int> counter{0};
    // The process id separates test processes running at once, and the counter separates databases
    // within one process: process 1234 gets bk_1234_0, then bk_1234_1.
    name_ = "bk_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    {
        SQLHDBC admin = SQL_NULL_HDBC;
        Connect(admin_, admin);
        SQLHSTMT s = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, admin, &s);
        const std::string create = "CREATE DATABASE " + name_;
        Check(SQLExecDirect(s, (SQLCHAR*)create.c_str(), SQL_NTS), SQL_HANDLE_STMT, s, create);
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        SQLDisconnect(admin);
        SQLFreeHandle(SQL_HANDLE_DBC, admin);
    }
    // With the name bk_1234_0, DATABASE=postgres becomes DATABASE=bk_1234_0 and the rest of the
    // string stays as the fixture wrote it.
    connection_ = Replace(admin_, "DATABASE=postgres", "DATABASE=" + name_);
#else
    connection_ =
        std::string("DRIVER=") + BRENNOCK_TEST_SQLITE_DRIVER + ";DATABASE=" + folder.path() + "/production.db";
#endif
    (void)folder;
    Connect(connection_, dbc_);
    // InsertFirmware names no columns in its INSERT, so its six parameters depend on this order.
    Exec("CREATE TABLE DONGLE_Device_Info (DeviceType VARCHAR(255), Version VARCHAR(255), DeviceFile " + blob +
         ", FileName VARCHAR(255), VersionInfo TEXT, FileMD5 VARCHAR(255))");
    Exec("CREATE TABLE BT_DONGLE (SN VARCHAR(64), MODEL VARCHAR(255))");
    Exec("CREATE TABLE DONGLE_User_Info (DeviceSN VARCHAR(64), UserInfo TEXT, UpdateRecord TEXT)");
    Exec("CREATE TABLE DONGLE_Password (UserName VARCHAR(64), Password VARCHAR(64), UserLevel INTEGER)");
    ::setenv("BRENNOCK_ConnectionString", connection_.c_str(), 1);
    ::setenv("BRENNOCK_SnTable", "BT_DONGLE", 1);
}

TestDatabase::~TestDatabase()
{
    ::unsetenv("BRENNOCK_ConnectionString");
    ::unsetenv("BRENNOCK_SnTable");
    // This connection must be closed before the drop, since PostgreSQL refuses to drop a database
    // that still has sessions.
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (postgres_) {
        // A destructor must not throw, so a failed connect is swallowed here, and the result of
        // the drop is not looked at.
        try {
            SQLHDBC admin = SQL_NULL_HDBC;
            Connect(admin_, admin);
            SQLHSTMT s = SQL_NULL_HSTMT;
            SQLAllocHandle(SQL_HANDLE_STMT, admin, &s);
            const std::string drop = "DROP DATABASE IF EXISTS " + name_;
            SQLExecDirect(s, (SQLCHAR*)drop.c_str(), SQL_NTS);
            SQLFreeHandle(SQL_HANDLE_STMT, s);
            SQLDisconnect(admin);
            SQLFreeHandle(SQL_HANDLE_DBC, admin);
        } catch (...) {}
    }
    // Freed last, because the connection that drops the database is allocated from it.
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

void TestDatabase::Connect(const std::string& connection, SQLHDBC& dbc)
{
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc);
    const SQLRETURN rc =
        SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    Check(rc, SQL_HANDLE_DBC, dbc, "connect");
}

void TestDatabase::Exec(const std::string& sql)
{
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s);
    const SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS);
    // The diagnostic belongs to the statement handle, so it has to be read before the handle is
    // freed.
    const std::string diag = rc == SQL_ERROR ? Diagnostic(SQL_HANDLE_STMT, s) : "";
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    if (rc == SQL_ERROR) throw std::runtime_error(sql + ": " + diag);
}

std::vector<std::string> TestDatabase::Column(const std::string& sql)
{
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s);
    Check(SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, s, sql);
    std::vector<std::string> values;
    while (SQL_SUCCEEDED(SQLFetch(s))) {
        std::string value;
        char piece[4096];
        SQLLEN ind = 0;
        SQLRETURN rc;
        bool isNull = false;
        // A long value arrives in pieces. For 10000 bytes the calls report 10000, 5905 and 1810
        // bytes remaining and append 4095, 4095 and 1810; the last returns SQL_SUCCESS and ends
        // the loop.
        while ((rc = SQLGetData(s, 1, SQL_C_CHAR, piece, sizeof piece, &ind)) != SQL_NO_DATA && SQL_SUCCEEDED(rc)) {
            if (ind == SQL_NULL_DATA) {
                isNull = true;
                break;
            }
            // The indicator tells what was left before this call, not what was copied. At 4096 or
            // more, or with an unknown total, the buffer is full and its last byte is the
            // terminator; 4095 still fits whole.
            const std::size_t got = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof piece))
                                        ? sizeof piece - 1
                                        : static_cast<std::size_t>(ind);
            value.append(piece, got);
            if (rc == SQL_SUCCESS) break;
        }
        values.push_back(isNull ? "(null)" : value);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return values;
}

void TestDatabase::InsertFirmware(const std::string& type, const std::string& version, const std::string& bytes,
                                  const char* fileName, const std::string& versionInfo, const char* md5)
{
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s);
    // ODBC keeps the addresses of these indicators and reads them at execution, so the array and
    // the bound texts must outlive SQLExecDirect.
    SQLLEN ind[6] = {SQL_NTS, SQL_NTS, static_cast<SQLLEN>(bytes.size()), SQL_NTS, SQL_NTS, SQL_NTS};
    // A null fileName or md5 is stored as SQL NULL, whereas an empty string is stored as an empty
    // text.
    if (fileName == nullptr) ind[3] = SQL_NULL_DATA;
    if (md5 == nullptr) ind[5] = SQL_NULL_DATA;
    char none = 0;
    SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, (SQLPOINTER)type.c_str(), 0, &ind[0]);
    SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, (SQLPOINTER)version.c_str(), 0, &ind[1]);
    // Empty bytes still go in as a value and not as NULL: the indicator is 0, while the pointer
    // and column size stay nonzero.
    SQLBindParameter(s, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, bytes.empty() ? 1 : bytes.size(), 0,
                     bytes.empty() ? (SQLPOINTER)&none : (SQLPOINTER)bytes.data(), static_cast<SQLLEN>(bytes.size()),
                     &ind[2]);
    SQLBindParameter(s, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, (SQLPOINTER)(fileName ? fileName : ""), 0,
                     &ind[3]);
    SQLBindParameter(s, 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, versionInfo.size() + 1, 0,
                     (SQLPOINTER)versionInfo.c_str(), 0, &ind[4]);
    SQLBindParameter(s, 6, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, (SQLPOINTER)(md5 ? md5 : ""), 0, &ind[5]);
    const char* sql = "INSERT INTO DONGLE_Device_Info VALUES (?, ?, ?, ?, ?, ?)";
    Check(SQLExecDirect(s, (SQLCHAR*)sql, SQL_NTS), SQL_HANDLE_STMT, s, sql);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
}

}  // namespace brennock::test
