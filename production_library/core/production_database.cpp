/*
 * Uploads, downloads, deletes and lists firmware records, stores user information and checks a
 * user's login, all in the production database. Each body function opens a ProductionQuery, which
 * connects and builds the SQL for the dialect, then runs one or two statements on it. Where there
 * are two, the first looks something up and the second acts on the answer. The result starts as
 * kFailed and becomes kDone only after the last step, and every way out after a successful Open
 * gives the session back.
 */
#include "core/production_database.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "core/dongle_log.h"
#include "core/firmware_files.h"
#include "core/library.h"
#include "core/odbc_session.h"
#include "core/result_codes.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace brennock {
namespace {

// Counts the terminating zero, so a narrow column yields at most 254 bytes of text.
constexpr std::size_t kNarrowColumnBytes = 255;
// In bytes: room for 131072 UTF-16 units, the zero included.
constexpr std::size_t kVersionInfoBytes = 262144;
constexpr std::size_t kQueryMd5Bytes = 131072;
constexpr std::size_t kHistoryShortenAbove = 128;

// What every export does first: connect, take the statements of the
// connected database, and run one of them with the caller's texts bound.
// Each export judges the result, and logs its failure, itself.
class ProductionQuery {
public:
    /// Connects and builds the statements.  False when either fails: the
    /// step is logged and, for the statements ("序列号表名无效"), the session
    /// released with its disconnect tested.
    bool Open()
    {
        if (!db.Connect()) return false;
        statements = BuildStatements(db.dialect(), State().strTableName, ReadSetting(kSnTableKey, kSqlServerSnTable));
        if (!statements) {
            WriteDongleLog("序列号表名无效");
            db.Release(true);
            return false;
        }
        return true;
    }

    /// Runs `sql` on statement `which` with `texts` bound as narrow texts,
    /// in order (a failed bind shows as the failure of the run).  The bound
    /// values live as long as this object.
    SQLRETURN Run(int which, const std::string& sql, std::initializer_list<std::string> texts)
    {
        // Allocated on the first use of `which`; later calls to db.Statement with the same number
        // give this same handle until the session is released.
        const SQLHSTMT statement = db.Statement(which);
        // Each run gets a new set, and the older ones are kept, because a statement goes on
        // pointing at the values bound to it.
        parameters_.push_back(std::make_unique<ParameterSet>(statement));
        SQLUSMALLINT index = 1;
        // ODBC numbers parameters from 1, in the order of the markers in `sql`. The callers' char
        // pointers have become std::string by now, so none of them may be null.
        for (const std::string& text : texts) parameters_.back()->Text(index++, text);
        return ExecDirect(statement, sql);
    }

    /// Runs as Run does, judged as the lookups judge it: true on success;
    /// SQL_ERROR logs `errorLine` and the driver's message line, any other
    /// result fails without a line.
    bool Look(int which, const std::string& sql, std::initializer_list<std::string> texts, const char* errorLine)
    {
        const SQLRETURN rc = Run(which, sql, texts);
        if (rc == SQL_ERROR) {
            WriteDongleLog(errorLine);
            // Read before any other call on this statement, which could clear the driver's
            // message.
            db.LogDriverMessage(db.Statement(which));
        }
        return Succeeded(rc);
    }

    /// Gives the session back, its disconnect tested, and returns `result`.
    int Finish(int result)
    {
        // Frees the statements too, so no handle taken from `db` may be used after this.
        db.Release(true);
        return result;
    }

    /// "修改数据失败!" and the driver's message line of `statement`.
    void LogChangeFailed(SQLHSTMT statement) const
    {
        WriteDongleLog("修改数据失败!");
        db.LogDriverMessage(statement);
    }

    /// "查询数据失败!" and the driver's message line of `statement`.
    void LogQueryFailed(SQLHSTMT statement) const
    {
        WriteDongleLog("查询数据失败!");
        db.LogDriverMessage(statement);
    }

    OdbcSession db;
    std::optional<ProductionStatements> statements;

private:
    std::vector<std::unique_ptr<ParameterSet>> parameters_;
};

// A zero-filled buffer that is only made resident where it is written.
struct ZeroBuffer {
    // A failed allocation leaves `data` null while `size` keeps `n`, so `data` has to be tested
    // before use.
    explicit ZeroBuffer(std::size_t n) : data(static_cast<unsigned char*>(std::calloc(n, 1))), size(n) {}
    ~ZeroBuffer() { std::free(data); }
    ZeroBuffer(const ZeroBuffer&) = delete;
    ZeroBuffer& operator=(const ZeroBuffer&) = delete;
    unsigned char* data;
    std::size_t size;
};

std::string NarrowColumn(const char* buffer, SQLLEN indicator)
{
    if (indicator == SQL_NULL_DATA) return {};
    // The search for the zero stops inside the buffer, whatever length the indicator reports for a
    // column that was cut.
    return std::string(buffer, ::strnlen(buffer, kNarrowColumnBytes - 1));
}

bool AffectedNothing(SQLHSTMT statement)
{
    // Only a reported count of 0 means nothing was changed. A driver that cannot tell gives -1,
    // and a failed call also answers false, so neither turns a successful change into a failure.
    SQLLEN rows = -1;
    return SQLRowCount(statement, &rows) == SQL_SUCCESS && rows == 0;
}

std::string UpperAscii(std::string s)
{
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return s;
}

// A name the database gives for a file in the save folder: no folder part,
// not "." or "..", no zero inside.
bool IsPlainFileName(const char* buffer, SQLLEN indicator)
{
    const std::size_t length = ::strnlen(buffer, kNarrowColumnBytes - 1);
    // A zero inside the name makes the text shorter than the reported length: 7 bytes with a zero
    // after "a.bin" measure 5 and are refused. A negative indicator carries no length to compare.
    if (indicator >= 0 && static_cast<std::size_t>(indicator) != length) return false;
    const std::string name(buffer, length);
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

/// Which fetch results of the model lookup mean that the serial number has
/// no model: the download goes on after any result but no row, the listing
/// only after a row.
enum class ModelFetch { FailsOnNoRow, FailsUnlessRow };

/// The model lookup a download and a listing begin with, on the first
/// statement: the `MODEL` text of the serial number (empty when the row gave
/// none), or nullopt, logged, when there is none.
std::optional<std::string> LookUpModel(ProductionQuery& query, const char* sn, const char* errorLine, ModelFetch fetch)
{
    if (!query.Look(0, query.statements->modelLookup, {sn}, errorLine)) return std::nullopt;
    const SQLHSTMT first = query.db.Statement(0);
    // Both start at zero, so a fetch that delivers no value reads as an empty model. The column
    // stays bound to these locals after the cursor is closed, so the first statement must not be
    // fetched from again without a new binding.
    char model[kNarrowColumnBytes] = {};
    SQLLEN indicator = 0;
    SQLBindCol(first, 1, SQL_C_CHAR, model, sizeof model, &indicator);
    const SQLRETURN fetched = SQLFetch(first);
    // The two modes part on a fetch error: the download goes on with an empty model, the listing
    // stops.
    if (fetch == ModelFetch::FailsOnNoRow ? fetched == SQL_NO_DATA : !Succeeded(fetched)) {
        WriteDongleLog("获取SN对应设备类型失败！");
        query.db.LogDriverMessage(first);
        return std::nullopt;
    }
    std::string text = NarrowColumn(model, indicator);
    // An open cursor can keep the connection busy: SQL Server by default allows one active result
    // set per connection, and the callers run their second statement next.
    SQLCloseCursor(first);
    return text;
}

}  // namespace

// Appends an entry, first dropping the oldest one from a history of more than 128 bytes. A long
// "A->B->C" with entry "D" becomes "B->C->D". Only one entry goes each time, so the text may stay
// above the limit. An empty history gives "->D"; its leading arrow later counts as an empty first
// entry, so the first shortening takes off just those two characters.
std::string NextUpdateRecord(std::string history, const char* entry)
{
    const std::size_t separator = history.find("->");
    if (history.size() > kHistoryShortenAbove && separator != std::string::npos) history.erase(0, separator + 2);
    return history + "->" + (entry != nullptr ? entry : "");
}

// Reads the file before connecting, so an unreadable file costs no session. The first statement
// then looks for a record of this device type and version, and the second inserts a new one or
// updates the one found.
int UploadFileBody(const char* deviceType, const char* version, const char* filePath, const char* versionInfo,
                   const char* fileMd5)
{
    WriteDongleLog(filePath);
    const std::string path = filePath;
    // Either kind of slash ends the folder part, so "C:\fw\a.bin" and "/fw/a.bin" both store
    // "a.bin".
    const std::size_t slash = path.find_last_of("/\\");
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    if (fileName.size() >= kPathBytes) {
        WriteDongleLog("文件名过长");
        return code::kFailed;
    }
    std::vector<unsigned char> bytes;
    if (!ReadFirmwareFile(path, bytes)) {
        WriteDongleLog("获取固件数据失败!");
        return code::kFailed;
    }

    ProductionQuery query;
    if (!query.Open()) return code::kFailed;
    OdbcSession& db = query.db;
    const SQLHSTMT first = db.Statement(0);
    if (!Succeeded(query.Run(0, query.statements->uploadExists, {deviceType, version}))) {
        query.LogQueryFailed(first);
        // Released without the disconnect test, so a failed disconnect adds no line here, unlike
        // with Finish.
        db.Release(false);
        return code::kFailed;
    }
    // Only a clear "no row" leads to an insert. Any other result, a fetch error included, leads to
    // the update, which fails below if it is known to match no row.
    const bool insert = SQLFetch(first) == SQL_NO_DATA;
    SQLCloseCursor(first);

    int result = code::kFailed;
    const SQLHSTMT second = db.Statement(1);
    if (!Succeeded(Prepare(second, insert ? query.statements->uploadInsert : query.statements->uploadUpdate))) {
        WriteDongleLog(insert ? "准备 SQL 语句失败" : "准备 SQL 语句失败\n");
    } else {
        // Must live until SQLExecute, as must `bytes`, which the set points at without copying.
        ParameterSet p(second);
        // Only logs: a failed bind does not stop the upload, and the result is judged by
        // SQLExecute alone.
        const auto check = [&](SQLRETURN rc, const char* line, bool driverLineFirst = false) {
            if (Succeeded(rc)) return;
            if (driverLineFirst) db.LogDriverMessage(second);
            WriteDongleLog(line);
        };
        const auto bindBytes = [&](SQLUSMALLINT i) {
            check(p.Bytes(i, bytes.data(), bytes.size()), "绑定参数 strFileData 失败", true);
        };
        // The numbers must follow the order of the markers in each statement: device type and
        // version are 1 and 2 in the insert, 5 and 6 in the update.
        if (insert) {
            check(p.Text(1, deviceType), "绑定参数 pCharDeviceType 失败");
            check(p.Text(2, version), "绑定参数 pCharVersion 失败");
            bindBytes(3);
            check(p.Text(4, fileName), "绑定参数 charFileName 失败");
            check(p.WideText(5, versionInfo), "绑定参数 pCharVersionInfo 失败");
            check(p.Text(6, fileMd5), "绑定参数 pFileMD5 失败");
        } else {
            bindBytes(1);
            check(p.Text(2, fileName), "绑定参数 charFileName 失败");
            check(p.WideText(3, versionInfo), "绑定参数 pCharVersionInfo 失败");
            check(p.Text(4, fileMd5), "绑定参数 pFileMD5 失败");
            check(p.Text(5, deviceType), "绑定参数 pCharDeviceType 失败");
            check(p.Text(6, version), "绑定参数 pCharVersion 失败");
        }
        const SQLRETURN rc = SQLExecute(second);
        // SQL_SUCCESS_WITH_INFO counts as a failure here. An update must also not be known to have
        // changed no row; an insert is not asked for its count.
        if (rc == SQL_SUCCESS && !(!insert && AffectedNothing(second))) {
            result = code::kDone;
        } else {
            query.LogChangeFailed(second);
        }
    }
    return query.Finish(result);
}

// Goes from serial number to model, from model and version to the record, and writes the file only
// after its size, name and digest have passed. `outPath` must have room for kPathBytes.
int DownloadFileBody(const char* sn, const char* version, const char* saveDir, char* outPath)
{
    ProductionQuery query;
    if (!query.Open()) return code::kFailed;
    OdbcSession& db = query.db;
    int result = code::kFailed;

    const std::optional<std::string> modelText =
        LookUpModel(query, sn, "执行获取设备型号SQL失败！", ModelFetch::FailsOnNoRow);
    if (!modelText) return query.Finish(result);
    if (!query.Look(1, query.statements->downloadRecord, {*modelText, version}, "执行SQL失败"))
        return query.Finish(result);
    const SQLHSTMT second = db.Statement(1);

    ZeroBuffer file(kMaxFirmwareBytes);
    if (file.data == nullptr) {
        WriteDongleLog("内存分配失败");
        return query.Finish(result);
    }
    char deviceType[kNarrowColumnBytes] = {}, versionText[kNarrowColumnBytes] = {};
    char fileName[kNarrowColumnBytes] = {}, md5[kNarrowColumnBytes] = {};
    std::vector<SQLWCHAR> versionInfo(kVersionInfoBytes / sizeof(SQLWCHAR), 0);
    SQLLEN ind[6] = {};
    // The columns are bound before the fetch, which fills them together; their numbers follow the
    // select list of downloadRecord.
    SQLBindCol(second, 1, SQL_C_CHAR, deviceType, sizeof deviceType, &ind[0]);
    SQLBindCol(second, 2, SQL_C_CHAR, versionText, sizeof versionText, &ind[1]);
    SQLBindCol(second, 3, SQL_C_BINARY, file.data, static_cast<SQLLEN>(file.size), &ind[2]);
    SQLBindCol(second, 4, SQL_C_CHAR, fileName, sizeof fileName, &ind[3]);
    SQLBindCol(second, 5, SQL_C_WCHAR, versionInfo.data(), static_cast<SQLLEN>(kVersionInfoBytes), &ind[4]);
    SQLBindCol(second, 6, SQL_C_CHAR, md5, sizeof md5, &ind[5]);
    const SQLRETURN rc = SQLFetch(second);
    // A fetch that cut a column short gives SQL_SUCCESS_WITH_INFO and passes this test, which is
    // why the lengths are checked below.
    if (rc == SQL_ERROR) {
        WriteDongleLog("执行SQL失败");
        db.LogDriverMessage(second);
        return query.Finish(result);
    }
    if (rc == SQL_NO_DATA) {
        WriteDongleLog("查询数据失败");
        return query.Finish(result);
    }
    // A NULL where the row must hold text fails the fetch, as a driver that
    // binds without indicators reports it.
    if (ind[0] == SQL_NULL_DATA || ind[1] == SQL_NULL_DATA || ind[3] == SQL_NULL_DATA || ind[5] == SQL_NULL_DATA) {
        WriteDongleLog("执行SQL失败");
        db.LogDriverMessage(second);
        return query.Finish(result);
    }
    // Negative covers both NULL and a length the driver cannot tell. More than the buffer holds
    // means that the data was cut.
    if (ind[2] < 0 || static_cast<std::size_t>(ind[2]) > file.size) {
        WriteDongleLog("固件数据无效");
        return query.Finish(result);
    }
    // From 255 bytes on, the name and its zero no longer fit, and the buffer holds only its
    // beginning.
    if (ind[3] >= static_cast<SQLLEN>(kNarrowColumnBytes)) {
        WriteDongleLog("文件名过长");
        return query.Finish(result);
    }
    if (!IsPlainFileName(fileName, ind[3])) {
        WriteDongleLog("文件名无效");
        return query.Finish(result);
    }
    const std::size_t size = static_cast<std::size_t>(ind[2]);
    // The stored digest is raised to upper case, so lower-case hex in the database matches too. An
    // empty digest is refused on its own, since it would otherwise equal an empty column.
    const std::string digest = ComputeMd5Hex(file.data, size);
    if (digest.empty() || digest != UpperAscii(NarrowColumn(md5, ind[5]))) {
        WriteDongleLog("MD5校验失败！");
        return query.Finish(result);
    }
    const std::string fullPath = std::string(saveDir) + "/" + fileName;
    // The equal case is refused as well, to leave room for the zero in `path`.
    if (fullPath.size() >= kPathBytes) {
        WriteDongleLog("保存路径过长");
        return query.Finish(result);
    }
    char path[kPathBytes] = {};
    std::memcpy(path, fullPath.data(), fullPath.size());
    // Copies the whole zero-padded block, not just the text. This happens before the file is
    // written, so the caller has the path even when the write fails.
    std::memcpy(outPath, path, kPathBytes);
    if (!WriteFirmwareFile(fullPath, file.data, size)) {
        WriteDongleLog("下载固件文件失败");
        return query.Finish(result);
    }
    result = code::kDone;
    return query.Finish(result);
}

int DeleteRecordBody(const char* deviceType, const char* version)
{
    ProductionQuery query;
    if (!query.Open()) return code::kFailed;
    int result = code::kFailed;
    const SQLRETURN rc = query.Run(0, query.statements->deleteRecord, {deviceType, version});
    const SQLHSTMT s = query.db.Statement(0);
    // A delete known to have matched no record is a failure, so deleting the same record twice
    // gives kDone and then kFailed.
    if (Succeeded(rc) && !AffectedNothing(s)) {
        result = code::kDone;
    } else {
        query.LogQueryFailed(s);
    }
    return query.Finish(result);
}

// Finds the model of the serial number, then lists the versions stored for that model. `model` and
// `count` may be null and are then left out.
int QueryFileBySNBody(const char* sn, char** versions, char** versionInfos, char** fileMd5s, char* model, int* count)
{
    ProductionQuery query;
    if (!query.Open()) return code::kFailed;
    OdbcSession& db = query.db;
    int result = code::kFailed;

    const std::optional<std::string> modelText = LookUpModel(query, sn, "执行SQL失败！", ModelFetch::FailsUnlessRow);
    if (!modelText) return query.Finish(result);
    // At most 254 bytes and the zero, so a block of 255 is enough for `model`.
    if (model != nullptr) std::memcpy(model, modelText->c_str(), modelText->size() + 1);
    if (!query.Look(1, query.statements->listVersions, {*modelText}, "获取版本信息失败！")) return query.Finish(result);
    const SQLHSTMT second = db.Statement(1);

    char versionBuffer[kNarrowColumnBytes] = {};
    std::vector<SQLWCHAR> infoBuffer(kVersionInfoBytes / sizeof(SQLWCHAR), 0);
    std::vector<char> md5Buffer(kQueryMd5Bytes, 0);
    SQLLEN ind[3] = {};
    SQLBindCol(second, 1, SQL_C_CHAR, versionBuffer, sizeof versionBuffer, &ind[0]);
    SQLBindCol(second, 2, SQL_C_WCHAR, infoBuffer.data(), static_cast<SQLLEN>(kVersionInfoBytes), &ind[1]);
    SQLBindCol(second, 3, SQL_C_CHAR, md5Buffer.data(), static_cast<SQLLEN>(md5Buffer.size()), &ind[2]);
    // If any of the three arrays is null, the rows are only counted. A caller can thus ask for the
    // count first and call again with arrays of that size.
    const bool fill = versions != nullptr && versionInfos != nullptr && fileMd5s != nullptr;
    int rows = 0;
    while (Succeeded(SQLFetch(second))) {
        if (fill) {
            // The arrays carry no length of their own. A null entry in any of them ends the
            // listing before its row is counted, and the call still gives kDone.
            if (versions[rows] == nullptr || versionInfos[rows] == nullptr || fileMd5s[rows] == nullptr) break;
            const std::string v = NarrowColumn(versionBuffer, ind[0]);
            std::string info;
            if (ind[1] != SQL_NULL_DATA) {
                // Makes sure the conversion stops inside the buffer, even when the text fills it.
                infoBuffer.back() = 0;
                info = Utf16ToUtf8(reinterpret_cast<const char16_t*>(infoBuffer.data()));
            }
            std::string m;
            if (ind[2] != SQL_NULL_DATA) m.assign(md5Buffer.data(), ::strnlen(md5Buffer.data(), md5Buffer.size() - 1));
            // The three copies include the zero and know nothing of the size of the caller's
            // blocks. A version takes up to 255 bytes and a digest text up to 131072; the
            // information can need more bytes in UTF-8 than it has UTF-16 units.
            std::memcpy(versions[rows], v.c_str(), v.size() + 1);
            std::memcpy(versionInfos[rows], info.c_str(), info.size() + 1);
            std::memcpy(fileMd5s[rows], m.c_str(), m.size() + 1);
        }
        ++rows;
    }
    if (count != nullptr) *count = rows;
    result = code::kDone;
    return query.Finish(result);
}

// Looks up the update history of the device. Without a row it inserts one; with a row it appends
// `record` to the history and writes it back together with the new information.
int UploadUserInfoBody(const char* deviceSn, const char* userInfo, const char* record)
{
    ProductionQuery query;
    if (!query.Open()) return code::kFailed;
    OdbcSession& db = query.db;
    const SQLHSTMT first = db.Statement(0);
    if (!Succeeded(query.Run(0, query.statements->userHistory, {deviceSn}))) {
        query.LogQueryFailed(first);
        db.Release(false);
        return code::kFailed;
    }
    int result = code::kFailed;
    const SQLRETURN fetched = SQLFetch(first);
    if (fetched == SQL_NO_DATA) {
        SQLCloseCursor(first);
        const SQLHSTMT second = db.Statement(1);
        ParameterSet p(second);
        p.Text(1, deviceSn);
        // The bind results are not looked at. A `userInfo` that is not UTF-8 leaves parameter 2
        // unbound, and the run then fails for the missing parameter.
        p.WideText(2, userInfo);
        p.Text(3, record != nullptr ? record : "");
        const SQLRETURN rc = ExecDirect(second, query.statements->userInsert);
        if (rc == SQL_SUCCESS) {
            result = code::kDone;
        } else if (rc == SQL_ERROR) {
            // The general line is written only when the driver's own message could not be read
            // cleanly.
            if (db.LogDriverMessage(second) != SQL_SUCCESS) WriteDongleLog("上传文件失败");
        } else {
            WriteDongleLog("上传文件失败");
        }
        return query.Finish(result);
    }
    std::string history;
    bool isNull = false;
    // A row that cannot be read is never overwritten.
    if (!Succeeded(fetched) || !ReadWholeText(first, 1, history, isNull)) {
        query.LogQueryFailed(first);
        return query.Finish(code::kFailed);
    }
    // Closed only now, because ReadWholeText still needs the row, and before the update runs on
    // the second statement.
    SQLCloseCursor(first);
    // A NULL history counts as empty, so the first record is stored as "->" and its text.
    const std::string next = NextUpdateRecord(isNull ? std::string() : history, record);
    const SQLHSTMT second = db.Statement(1);
    ParameterSet p(second);
    p.WideText(1, userInfo);
    p.Text(2, next);
    p.Text(3, deviceSn);
    const SQLRETURN rc = ExecDirect(second, query.statements->userUpdate);
    if (rc == SQL_SUCCESS && !AffectedNothing(second)) {
        result = code::kDone;
    } else {
        query.LogChangeFailed(second);
    }
    return query.Finish(result);
}

int CheckUserInfoBody(const char* userName, const char* password)
{
    ProductionQuery query;
    if (!query.Open()) return code::kFailed;
    int result = code::kFailed;
    // The comparison is left to the SQL: one row fetched means the pair was found. No row gives
    // kFailed without a log line, while an SQL error is logged by Look. The fetch is reached only
    // if the run succeeded.
    if (query.Look(0, query.statements->checkUser, {userName, password}, "获取用户信息失败！") &&
        Succeeded(SQLFetch(query.db.Statement(0)))) {
        result = code::kDone;
    }
    return query.Finish(result);
}

}  // namespace brennock
