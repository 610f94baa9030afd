// The long crash soak of the BLE device store: many rounds of a writer killed
// with SIGKILL at random moments, then of a migration killed midway.
//
//   ble_store_crash_soak [writer-rounds=200] [migration-rounds=20] [rows=50000]
//
// Prints one line per failure and a summary; exit 1 when any round failed.

#include "store_crash_rounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int writer_rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    const int migration_rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    const int rows = argc > 3 ? std::atoi(argv[3]) : 50000;
    const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/ble_store_writer");

    QTemporaryDir dir;
    std::mt19937 random(std::random_device{}());
    int failures = 0;
    tessara::crash::Reported reported;
    long long changes = 0;
    for (int round = 0; round < writer_rounds; ++round) {
        const auto result = tessara::crash::writer_round(writer, dir.filePath("soak.db"),
                                                         static_cast<qint64>(round) * 1000000, random, reported);
        changes += result.reported;
        if (!result.ok) {
            ++failures;
            std::printf("writer round %d: %s\n", round, qPrintable(result.failure));
        }
    }
    for (int round = 0; round < migration_rounds; ++round) {
        const auto result = tessara::crash::migration_round(writer, dir.filePath("migrate.db"), rows, 1500, random);
        if (!result.ok) {
            ++failures;
            std::printf("migration round %d: %s\n", round, qPrintable(result.failure));
        }
    }
    std::printf("writer rounds: %d (%lld committed changes checked), migration rounds: %d of %d rows, failures: %d\n",
                writer_rounds, changes, migration_rounds, rows, failures);
    return failures == 0 ? 0 : 1;
}
