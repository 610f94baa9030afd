/*
 * Opens and closes one ODBC connection, hands out its two statements, and binds, runs and reads
 * text through them. Connect makes the environment, then the connection, then settles the dialect;
 * Release undoes this in reverse and may come after a half-finished Connect, since it skips null
 * handles. UTF-8 texts become UTF-16 for the wide driver calls, and driver messages are turned
 * back. The driver reads bound values only when the statement runs, so a ParameterSet must outlive
 * that run.
 */
#include "core/odbc_session.h"

#include <memory>

#include "core/dongle_log.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace brennock {
namespace {

constexpr SQLSMALLINT kMessageUnits = 128;

// The cast needs an SQLWCHAR as wide as char16_t, two bytes. The pointer holds only while `text`
// lives unchanged.
SQLWCHAR* Wide(std::u16string& text)
{
    return reinterpret_cast<SQLWCHAR*>(text.data());
}

// Only A to Z change, so the bytes of longer UTF-8 characters pass untouched and the locale has no
// say.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string LowerText(std::string s)
{
    for (char& c : s) c = Lower(c);
    return s;
}

}  // namespace

bool Succeeded(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

OdbcSession::~OdbcSession()
{
    Release(false);
}

bool OdbcSession::Connect()
{
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_) != SQL_SUCCESS) {
        // Release frees whatever is not null, so a failed allocation has to leave null behind.
        env_ = SQL_NULL_HENV;
        WriteDongleLog("环境句柄分配失败!");
        return false;
    }
    // ODBC wants the version set before a connection handle is allocated from the environment.
    if (SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0) != SQL_SUCCESS) {
        WriteDongleLog("设置 ODBC 版本失败!");
        return false;
    }
    if (SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_) != SQL_SUCCESS) {
        dbc_ = SQL_NULL_HDBC;
        WriteDongleLog("分配连接句柄失败!");
        return false;
    }
    std::u16string connection = Utf8ToUtf16(ReadSetting(kConnectionStringKey, ""));
    const SQLRETURN rc =
        SQLDriverConnectW(dbc_, nullptr, Wide(connection), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // The string may hold a password: it is dropped at once.
    std::fill(connection.begin(), connection.end(), u'\0');
    if (!Succeeded(rc)) {
        WriteDongleLog("数据库连接失败!");
        LogDriverMessage(SQL_NULL_HSTMT);
        return false;
    }
    // Release disconnects only when this is set, so it must follow a successful connect.
    connected_ = true;

    const std::string forced = LowerText(ReadSetting(kSqlDialectKey, ""));
    if (forced == "sqlserver") {
        dialect_ = SqlDialect::SqlServer;
    } else if (forced == "generic") {
        dialect_ = SqlDialect::Generic;
    } else {
        // The name starts zeroed: if the driver gives none, the search finds nothing and the
        // dialect is Generic. "Microsoft SQL Server" matches once lowered.
        SQLWCHAR name[128] = {};
        SQLSMALLINT length = 0;
        SQLGetInfoW(dbc_, SQL_DBMS_NAME, name, sizeof name, &length);
        const std::string dbms = Utf16ToUtf8(reinterpret_cast<const char16_t*>(name));
        dialect_ =
            LowerText(dbms).find("sql server") != std::string::npos ? SqlDialect::SqlServer : SqlDialect::Generic;
    }
    return true;
}

SQLHSTMT OdbcSession::Statement(int which)
{
    if (!allocated_[which]) {
        // Marked before the attempt, so a failed allocation is not tried again until Release
        // clears the mark. `which` must be 0 or 1.
        allocated_[which] = true;
        if (SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &statements_[which]) != SQL_SUCCESS) {
            statements_[which] = SQL_NULL_HSTMT;
        }
    }
    return statements_[which];
}

std::string OdbcSession::DriverMessage(SQLHSTMT statement, SQLRETURN* readResult) const
{
    // Set first, so that the return without a handle below also reports an error.
    if (readResult != nullptr) *readResult = SQL_ERROR;
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[kMessageUnits] = {};
    SQLSMALLINT length = 0;
    const SQLSMALLINT type = statement != SQL_NULL_HSTMT ? SQL_HANDLE_STMT : SQL_HANDLE_DBC;
    const SQLHANDLE handle = statement != SQL_NULL_HSTMT ? static_cast<SQLHANDLE>(statement) : dbc_;
    if (handle == SQL_NULL_HANDLE) return {};
    // Reads only the first diagnostic record. The next ODBC call on the same handle may clear it,
    // so the message has to be fetched right after the failure.
    const SQLRETURN rc = SQLGetDiagRecW(type, handle, 1, state, &native, message, kMessageUnits, &length);
    if (readResult != nullptr) *readResult = rc;
    message[kMessageUnits - 1] = 0;
    return Utf16ToUtf8(reinterpret_cast<const char16_t*>(message));
}

SQLRETURN OdbcSession::LogDriverMessage(SQLHSTMT statement) const
{
    SQLRETURN rc = SQL_ERROR;
    WriteDongleLog(DriverMessage(statement, &rc));
    return rc;
}

SQLRETURN ExecDirect(SQLHSTMT statement, const std::string& sql)
{
    // The local copy is enough: the driver takes the statement text during the call, unlike bound
    // values.
    std::u16string text = Utf8ToUtf16(sql);
    return SQLExecDirectW(statement, Wide(text), SQL_NTS);
}

SQLRETURN Prepare(SQLHSTMT statement, const std::string& sql)
{
    std::u16string text = Utf8ToUtf16(sql);
    return SQLPrepareW(statement, Wide(text), SQL_NTS);
}

// ODBC does not free a connection that is still open or an environment that still has connections,
// hence the order. Each handle becomes null once freed, so a second call, such as the
// destructor's, does nothing.
void OdbcSession::Release(bool testDisconnect)
{
    for (int i = 1; i >= 0; --i) {
        if (statements_[i] != SQL_NULL_HSTMT) {
            SQLFreeStmt(statements_[i], SQL_CLOSE);
            SQLFreeHandle(SQL_HANDLE_STMT, statements_[i]);
            statements_[i] = SQL_NULL_HSTMT;
        }
        allocated_[i] = false;
    }
    if (connected_) {
        if (SQLDisconnect(dbc_) != SQL_SUCCESS && testDisconnect) WriteDongleLog("关闭数据库失败");
        connected_ = false;
    }
    if (dbc_ != SQL_NULL_HDBC) {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        dbc_ = SQL_NULL_HDBC;
    }
    if (env_ != SQL_NULL_HENV) {
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        env_ = SQL_NULL_HENV;
    }
}

ParameterSet::Held& ParameterSet::Hold()
{
    // Each Held has its own heap block. The driver keeps addresses of its text and indicator, and
    // these stay put when the vector grows and moves its pointers.
    held_.push_back(std::make_unique<Held>());
    return *held_.back();
}

SQLRETURN ParameterSet::Text(SQLUSMALLINT index, const std::string& value)
{
    Held& h = Hold();
    h.narrow = value;
    h.indicator = SQL_NTS;
    // An empty text is declared one character wide, since drivers may reject a size of 0; its
    // length still comes from the terminating zero.
    const SQLULEN size = value.empty() ? 1 : value.size();
    return SQLBindParameter(statement_, index, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, size, 0, h.narrow.data(),
                            static_cast<SQLLEN>(h.narrow.size() + 1), &h.indicator);
}

SQLRETURN ParameterSet::WideText(SQLUSMALLINT index, const std::string& utf8)
{
    // A text that is not UTF-8 is never bound with its bytes replaced.
    if (!IsUtf8(utf8)) return SQL_ERROR;
    Held& h = Hold();
    h.wide = Utf8ToUtf16(utf8);
    h.indicator = SQL_NTS;
    // The column size counts UTF-16 units, the buffer length counts bytes with the zero: "ab"
    // gives 2 and 6.
    const SQLULEN size = h.wide.empty() ? 1 : h.wide.size();
    return SQLBindParameter(statement_, index, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, size, 0, h.wide.data(),
                            static_cast<SQLLEN>((h.wide.size() + 1) * sizeof(char16_t)), &h.indicator);
}

SQLRETURN ParameterSet::Bytes(SQLUSMALLINT index, const unsigned char* data, std::size_t size)
{
    // Only the indicator is held here. The bytes are not copied, so `data` must stay valid until
    // the statement has run.
    Held& h = Hold();
    h.indicator = static_cast<SQLLEN>(size);
    static unsigned char none = 0;
    return SQLBindParameter(statement_, index, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, size == 0 ? 1 : size, 0,
                            size == 0 ? &none : const_cast<unsigned char*>(data), static_cast<SQLLEN>(size),
                            &h.indicator);
}

bool ReadWholeText(SQLHSTMT statement, SQLUSMALLINT column, std::string& value, bool& isNull)
{
    value.clear();
    isNull = false;
    char piece[4096];
    // Repeated calls for the same column continue where the last one stopped. With 5000 bytes, the
    // first call reports 5000 and yields 4095, the second reports and yields the last 905 with
    // SQL_SUCCESS, which ends the loop.
    while (true) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(statement, column, SQL_C_CHAR, piece, sizeof piece, &indicator);
        if (rc == SQL_NO_DATA) return true;
        if (!Succeeded(rc)) return false;
        if (indicator == SQL_NULL_DATA) {
            isNull = true;
            return true;
        }
        // A piece fills the buffer but for its zero, unless it is the last.
        const std::size_t got = (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof piece))
                                    ? sizeof piece - 1
                                    : static_cast<std::size_t>(indicator);
        value.append(piece, got);
        if (rc == SQL_SUCCESS) return true;
    }
}

}  // namespace brennock
