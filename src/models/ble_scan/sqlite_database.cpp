/*
 * Wraps SQLite's C calls so that result codes become exceptions and handles are released by
 * destructors. A connection compiles SQL into statements; a statement is bound, stepped row by
 * row, read by column and reset before it is bound again. Statements keep the raw connection
 * pointer for their error texts, so they depend on the connection outliving them. A transaction
 * object brackets several writes and undoes them when its scope ends without a successful commit.
 */
#include "models/ble_scan/sqlite_database.h"

#include <sqlite3.h>

#include <utility>

namespace tessara {
namespace {

// SQLite keeps only the latest error per connection, so this must run before another call on `db`.
// Without a handle, only the generic text for `rc` is available.
QString error_text(sqlite3* db, int rc)
{
    if (db != nullptr) {
        return QString::fromUtf8(sqlite3_errmsg(db));
    }
    return QString::fromUtf8(sqlite3_errstr(rc));
}

}  // namespace

// ------------------------------------------------------------ statement

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : db_(db)
{
    const QByteArray text = sql.toUtf8();
    // Only the first statement in `sql` is compiled: the null tail argument drops whatever follows
    // it.
    const int rc = sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        stmt_ = nullptr;
        throw DatabaseError(error_text(db, rc));
    }
    const int count = sqlite3_column_count(stmt_);
    for (int i = 0; i < count; ++i) {
        // When two result columns share a name, the later one replaces the earlier: `SELECT 1 AS
        // a, 2 AS a` maps `a` to 1.
        columns_.insert(QString::fromUtf8(sqlite3_column_name(stmt_, i)), i);
    }
}

SqliteStatement::~SqliteStatement()
{
    if (stmt_ != nullptr) {
        sqlite3_finalize(stmt_);
    }
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)),
      columns_(std::move(other.columns_))
{}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    // Without this check, self-assignment would finalize the statement and then keep the dangling
    // pointer.
    if (this != &other) {
        if (stmt_ != nullptr) {
            sqlite3_finalize(stmt_);
        }
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
        columns_ = std::move(other.columns_);
    }
    return *this;
}

void SqliteStatement::check_bind(int rc) const
{
    if (rc != SQLITE_OK) {
        throw DatabaseError(error_text(db_, rc));
    }
}

// SQLite refuses a bind on a statement that was stepped and not yet reset, and that surfaces here
// as DatabaseError. SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `text`
// dies on return.
void SqliteStatement::bind(int index, const QString& value)
{
    const QByteArray text = value.toUtf8();
    check_bind(sqlite3_bind_text64(stmt_, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SqliteStatement::bind(int index, std::int64_t value)
{
    check_bind(sqlite3_bind_int64(stmt_, index, value));
}

void SqliteStatement::bind(int index, double value)
{
    check_bind(sqlite3_bind_double(stmt_, index, value));
}

void SqliteStatement::bind_null(int index)
{
    check_bind(sqlite3_bind_null(stmt_, index));
}

void SqliteStatement::bind(int index, const QVariant& value)
{
    if (value.isNull()) {
        bind_null(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    // The cast picks the 64-bit overload, as `long long` and `std::int64_t` can be distinct types.
    // True is bound as 1.
    case QMetaType::Bool: bind(index, static_cast<std::int64_t>(value.toLongLong())); break;
    case QMetaType::Double: bind(index, value.toDouble()); break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        check_bind(sqlite3_bind_blob64(stmt_, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                       SQLITE_TRANSIENT));
        break;
    }
    // Kinds not listed above are bound as their text, so an unsigned 7 goes in as "7".
    default: bind(index, value.toString()); break;
    }
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // The text is copied before the reset, which may change the connection's error state.
    const QString text = error_text(db_, rc);
    sqlite3_reset(stmt_);
    throw DatabaseError(text);
}

void SqliteStatement::run()
{
    while (step()) {}
}

void SqliteStatement::reset() noexcept
{
    if (stmt_ != nullptr) {
        sqlite3_reset(stmt_);
    }
}

int SqliteStatement::column_count() const
{
    // Counts the columns of the current row, so it gives 0 before the first step and after `step`
    // returned false.
    return sqlite3_data_count(stmt_);
}

int SqliteStatement::column_index(const QString& name) const
{
    return columns_.value(name, -1);
}

QString SqliteStatement::column_text(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (text == nullptr) {
        return {};
    }
    // The byte count is asked for after the text call, since that call may convert the value and
    // change its length.
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column));
}

std::int64_t SqliteStatement::column_int64(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

double SqliteStatement::column_double(int column) const
{
    return sqlite3_column_double(stmt_, column);
}

QVariant SqliteStatement::column_value(int column) const
{
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(column_int64(column)));
    case SQLITE_FLOAT: return QVariant(column_double(column));
    case SQLITE_TEXT: return QVariant(column_text(column));
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt_, column)));
    }
    default: return QVariant();
    }
}

// ------------------------------------------------------------ database

SqliteDatabase::SqliteDatabase(const QString& path)
{
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // A failed open usually still yields a handle. It is closed here because the destructor does
    // not run when a constructor throws.
    if (rc != SQLITE_OK) {
        const QString text = error_text(db_, rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError(text);
    }
    // Later failures carry detailed codes, such as 2067 for a unique violation instead of plain
    // 19.
    sqlite3_extended_result_codes(db_, 1);
}

SqliteDatabase::~SqliteDatabase()
{
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
    }
}

void SqliteDatabase::exec(const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, text.constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString error = message != nullptr ? QString::fromUtf8(message) : error_text(db_, rc);
        sqlite3_free(message);
        throw DatabaseError(error);
    }
}

SqliteStatement SqliteDatabase::prepare(const QString& sql)
{
    return SqliteStatement(db_, sql);
}

void SqliteDatabase::close()
{
    // The member is cleared first, so the destructor cannot close the handle again even when this
    // throws.
    sqlite3* db = std::exchange(db_, nullptr);
    if (db == nullptr) {
        return;
    }
    const int rc = sqlite3_close(db);
    if (rc != SQLITE_OK) {
        const QString text = error_text(db, rc);
        // The handle stays valid after a refused close; let SQLite finish it
        // once its last statement is gone.
        sqlite3_close_v2(db);
        throw DatabaseError(text);
    }
}

// ------------------------------------------------------------ transaction

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : db_(db)
{
    // Takes the write lock at once, so a competing writer makes this constructor throw instead of
    // a later write. No ROLLBACK follows then, as the object never existed.
    db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

SqliteTransaction::~SqliteTransaction()
{
    if (!done_) {
        try {
            db_.exec(QStringLiteral("ROLLBACK"));
        } catch (const DatabaseError&) {
            // SQLite has already rolled the transaction back.
        }
    }
}

void SqliteTransaction::commit()
{
    db_.exec(QStringLiteral("COMMIT"));
    // Reached only when COMMIT succeeded; after a failed one the destructor still tries ROLLBACK.
    done_ = true;
}

}  // namespace tessara
