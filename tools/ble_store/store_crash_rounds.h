#pragma once
// Rounds of the BLE store crash check: a writer process is killed with
// SIGKILL at a random moment, then the file must open, pass SQLite's
// integrity check and hold every change the writer reported as committed.
// Used by the crash test (a few rounds) and the crash soak (many).

#include <QSet>
#include <QString>

#include <random>

namespace tessara::crash {

struct RoundResult {
    bool ok = true;
    QString failure;
    /// Changes the writer reported before it was killed.
    int reported = 0;
};

/// Everything the writers reported so far: inserted and named addresses.
struct Reported {
    QSet<QString> inserted;
    QSet<QString> named;
};

/// Starts `writer write <db> <first>`, kills it once it has reported a
/// random number of changes (and a random few microseconds more), then
/// checks the file against everything reported so far.
RoundResult writer_round(const QString& writer, const QString& db, qint64 first, std::mt19937& random,
                         Reported& reported);

/// Builds an old-layout file (keyed by the address alone) of `rows` rows,
/// starts `writer migrate <db>` and kills it after a random delay of up to
/// `max_delay_ms`; then the table must be whole, in the old layout or the new.
RoundResult migration_round(const QString& writer, const QString& db, int rows, int max_delay_ms, std::mt19937& random);

}  // namespace tessara::crash
