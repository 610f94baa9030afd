#pragma once
// A thin owner of one SQLite connection and its prepared statements, over
// SQLite's C interface.  Every failure throws DatabaseError with SQLite's own
// text.  Not synchronised: the owner serialises every use of a connection and
// of its statements.
//
//   SqliteDatabase db(path);
//   db.exec("PRAGMA journal_mode=WAL");
//   SqliteStatement count = db.prepare("SELECT COUNT(*) FROM t");
//   if (count.step()) n = count.column_int(0);
//   count.reset();

#include "cores/errors.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace tessara {

/// An error reported by SQLite; the text is SQLite's message.
class DatabaseError : public TessaraError {
public:
    using TessaraError::TessaraError;
};

/// One prepared statement.  Bound values stay until the next bind; `reset`
/// makes it runnable again.  Moves, does not copy.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool valid() const { return stmt_ != nullptr; }

    /// Parameters count from 1.
    void bind(int index, const QString& value);
    void bind(int index, std::int64_t value);
    void bind(int index, int value) { bind(index, static_cast<std::int64_t>(value)); }
    void bind(int index, double value);
    void bind_null(int index);
    /// Binds by the value's kind: null, integer, real, text or bytes.
    void bind(int index, const QVariant& value);

    /// Runs to the next row: true with a row to read, false when done.
    bool step();
    /// Runs a statement that gives no rows (or whose rows are not wanted).
    void run();
    /// Makes the statement runnable again (bound values stay).
    void reset() noexcept;

    int column_count() const;
    /// The index of the result column `name`, or -1.
    int column_index(const QString& name) const;
    QString column_text(int column) const;
    std::int64_t column_int64(int column) const;
    int column_int(int column) const { return static_cast<int>(column_int64(column)); }
    double column_double(int column) const;
    /// The value with its stored kind (null, integer, real, text or bytes).
    QVariant column_value(int column) const;

private:
    void check_bind(int rc) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    QHash<QString, int> columns_;
};

/// Resets a statement when the scope ends, whatever happened in it.
class StatementResetter {
public:
    explicit StatementResetter(SqliteStatement& statement) : statement_(statement) {}
    ~StatementResetter() { statement_.reset(); }
    StatementResetter(const StatementResetter&) = delete;
    StatementResetter& operator=(const StatementResetter&) = delete;

private:
    SqliteStatement& statement_;
};

/// One open connection; closed by `close` or on destruction.  Statements
/// prepared from it must be gone before it closes.
class SqliteDatabase {
public:
    /// Opens (creating when missing) the file at `path`.
    explicit SqliteDatabase(const QString& path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    /// Runs one or more statements whose rows are not wanted.
    void exec(const QString& sql);
    SqliteStatement prepare(const QString& sql);
    /// Closes the connection; throws DatabaseError when SQLite refuses.  The
    /// object holds no connection afterwards in either case.
    void close();
    bool is_open() const { return db_ != nullptr; }

private:
    sqlite3* db_ = nullptr;
};

/// Runs BEGIN IMMEDIATE at construction and ROLLBACK at destruction unless
/// `commit` ran.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

private:
    SqliteDatabase& db_;
    bool done_ = false;
};

}  // namespace tessara
