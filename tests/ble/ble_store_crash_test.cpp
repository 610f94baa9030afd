// The BLE device store survives a writer killed with SIGKILL: the file opens,
// passes SQLite's integrity check and holds every reported change; a
// migration killed midway leaves the whole table, old or new.  A short run;
// tools/ble_store/ble_store_crash_soak runs many more rounds.

#include "checkout_paths.h"
#include "store_crash_rounds.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace tessara::test {
namespace {

const QString kWriter = QString::fromUtf8(BLE_STORE_WRITER);

TEST(StoreCrash, KilledWriterLosesNoCommittedChange)
{
    QTemporaryDir dir;
    std::mt19937 random(std::random_device{}());
    crash::Reported reported;
    int changes = 0;
    for (int round = 0; round < 6; ++round) {
        const crash::RoundResult result =
            crash::writer_round(kWriter, dir.filePath("crash.db"), round * 1000000LL, random, reported);
        ASSERT_TRUE(result.ok) << "round " << round << ": " << result.failure.toStdString();
        changes += result.reported;
    }
    EXPECT_GT(changes, 0);
}

TEST(StoreCrash, KilledMigrationLeavesTheWholeTable)
{
    QTemporaryDir dir;
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 4; ++round) {
        const crash::RoundResult result =
            crash::migration_round(kWriter, dir.filePath("migrate.db"), 20000, 400, random);
        ASSERT_TRUE(result.ok) << "round " << round << ": " << result.failure.toStdString();
    }
}

}  // namespace
}  // namespace tessara::test
