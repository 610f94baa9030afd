// The BLE scan worker fed through the console log, without a dongle: what it
// stores and counts, when it found_signals, and its stop sequence.

#include "scan_worker_fixture.h"

namespace tessara::test {
namespace {

using ble_model::SearchBlueThread;

// The old row and the "SD:Reset OK" line are put in before the start, so the checks at the end
// also show that a new session drops earlier rows and does not count earlier log lines.
TEST_F(ScanWorker, EchoesAndOtherLinesAreSkippedAndARepeatedReportStoredOnce)
{
    receive(QStringLiteral("SD:Reset OK"));
    ASSERT_TRUE(store->add_or_update_device(ble("PREVIOUS", -40)));
    start();
    ASSERT_TRUE(log.wait_for("开始智能搜索BLE设备(持久化SQLite3版本)"));
    EXPECT_TRUE(log.contains("新搜索会话开始,清空历史数据"));
    wait_until_reading();
    // An echo of a sent command, a line without an address and a system line: they are counted as
    // received but must not end up as rows.
    singleton<Message>().add_message(QStringLiteral(">SD:Scan_Start\r\n"), std::nullopt, DisplayModeEnum::Codes,
                                     MsgInOrOutTypeEnum::Send);
    receive(QStringLiteral("Rssi= -60"));
    singleton<Message>().add_message(QStringLiteral("Stop BLE Search..."), std::nullopt, DisplayModeEnum::Codes,
                                     MsgInOrOutTypeEnum::System);
    for (int i = 0; i < 30; ++i) {
        receive(report(1, "Tag"));
    }
    // The 34 are the 30 reports, the three lines before them and one more line counted while
    // wait_until_reading() ran. The statistics test below has the same extra line: 11 received for
    // 10 reports.
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->get_performance_stats().total_received >= 34; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return found_signals == 1; }, 5000));
    const SearchBlueThread::PerformanceStats stats = worker->get_performance_stats();
    // Of the 30 equal reports the first is stored and the other 29 count as duplicates; the three
    // other lines appear in neither number.
    EXPECT_EQ(stats.total_processed, 1);
    EXPECT_EQ(stats.duplicates_filtered, 29);
    EXPECT_EQ(stats.device_count, 1);
    EXPECT_EQ(describe(store->get_all_devices_sorted()), QStringList{"24b2315e0001#0x0 Tag -60"});
    EXPECT_FALSE(log.contains("处理BLE设备数据时出错"));
    worker->force_stop();
    // The stop itself must not add another notice.
    EXPECT_EQ(found_signals, 1);
}

// Fifty reports arrive as one log text joined by line breaks and must be split again. Fifty stays
// under the 100 lines the log holds, so the skip warning must not appear.
TEST_F(ScanWorker, ABurstOfReportsInOneAddIsStoredWhole)
{
    start();
    wait_until_reading();
    QStringList burst;
    for (int i = 0; i < 50; ++i) {
        // Index, name and strength all differ, from "Dev 0" at -40 to "Dev 49" at -89, so no
        // report can be taken for a repeat of another.
        burst << report(i, QString("Dev %1").arg(i), -40 - i);
    }
    receive(burst.join(QStringLiteral("\r\n")));
    ASSERT_TRUE(wait_for_rows(50));
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker->get_performance_stats().total_processed == 50; }, 5000));
    // The notice is queued to this thread: wait for it before the stop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return found_signals >= 1; }, 5000));
    worker->force_stop();
    EXPECT_EQ(store->get_device_count(), 50);
    EXPECT_FALSE(log.contains("跳过了"));
}

// With 150 lines added at once and room for 100, the oldest 50 are gone before the worker's next
// pass: 150 - 100 = 50 skipped, and 100 rows stored.
TEST_F(ScanWorker, MoreThanTheLogHoldsBetweenTwoPassesIsAWarning)
{
    start();
    wait_until_reading();
    QStringList burst;
    for (int i = 0; i < 150; ++i) {
        burst << report(i);
    }
    receive(burst.join(QStringLiteral("\r\n")));
    ASSERT_TRUE(log.wait_for("扫描日志新增过快,跳过了 50 条未读记录"));
    ASSERT_TRUE(wait_for_rows(100));
    worker->force_stop();
    EXPECT_EQ(store->get_device_count(), 100);
}

TEST_F(ScanWorker, AStopBeforeTheLoopRunsIsKept)
{
    // Whether the stop comes before or after the loop begins depends on thread timing, so the pair
    // is repeated to meet both orders.
    for (int round = 0; round < 20; ++round) {
        start();
        worker->force_stop();
        // Had the loop set the flag again it would still run, its session open.
        EXPECT_TRUE(worker->isFinished()) << "round " << round;
        worker.reset();
    }
    // One stop line and one closing log entry per round, also in rounds where the loop had not
    // begun.
    EXPECT_EQ(system_lines.size(), 20);
    EXPECT_EQ(log.matching("BLE搜索线程已停止,数据保持可用").size(), 20);
}

TEST_F(ScanWorker, TwoStopRequestsGiveOneStopSequence)
{
    start();
    wait_until_reading();
    receive(report(7, "Tag"));
    ASSERT_TRUE(wait_for_rows(1));
    worker->force_stop();
    // The second request must find the sequence already done; each of the counts below would be 2
    // if it ran again.
    worker->force_stop();
    EXPECT_EQ(system_lines, QStringList{"Stop BLE Search..."});
    EXPECT_EQ(log.matching("BLE搜索性能统计 - ").size(), 1);
    EXPECT_EQ(log.matching("BLE搜索线程已停止,数据保持可用").size(), 1);
    EXPECT_TRUE(log.contains("搜索会话结束,数据保持在数据库中"));
    EXPECT_TRUE(worker->isFinished());
    // Rows stay for filtering after the stop.
    EXPECT_EQ(store->get_devices_by_rssi_threshold(-100).size(), 1);

    // A worker that never ran stops nothing.
    SearchBlueThread idle(nullptr, store);
    // It has neither a dongle nor a started thread, so the number of system lines stays at the one
    // from the first worker.
    idle.force_stop();
    EXPECT_EQ(system_lines.size(), 1);
}

TEST_F(ScanWorker, AnEmptyStoreNeverSignals)
{
    start();
    wait_until_reading();
    receive(QStringLiteral("SD:Scan_Start OK"));
    receive(QStringLiteral("Device Name: no address here"));
    // Three lines: the two above and the one counted during wait_until_reading(). Waiting for them
    // proves that they were read, not merely still unread, when no signal is found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->get_performance_stats().total_received >= 3; }, 5000));
    worker->force_stop();
    // Notices are queued to this thread, so the event loop runs briefly to let a wrong one arrive
    // before the count is checked.
    QTest::qWait(20);
    EXPECT_EQ(found_signals, 0);
    EXPECT_EQ(worker->get_performance_stats().signals_sent, 0);
    EXPECT_EQ(system_lines.size(), 1);
}

TEST_F(ScanWorker, StatisticsAfterEveryTenthSignalAndAtTheStop)
{
    start();
    wait_until_reading();
    for (int i = 0; i < 10; ++i) {
        receive(report(i, "Tag"));
        // Waiting for the signal before sending the next report keeps the worker from joining
        // several reports under one signal; the count must go up by exactly one per round.
        ASSERT_TRUE(QTest::qWaitFor([&] { return worker->get_performance_stats().signals_sent == i + 1; }, 5000));
        // At i == 9 the tenth signal has gone out and the first statistics line must be there
        // already; before that there is none.
        EXPECT_EQ(log.matching("BLE搜索性能统计 - ").size(), i == 9 ? 1 : 0);
    }
    EXPECT_TRUE(log.contains("BLE搜索性能统计 - 接收:11 处理:10 信号:10 去重:0 设备数:10"));
    worker->force_stop();
    // The second line comes from the stop, which reports even though no tenth signal was due.
    EXPECT_EQ(log.matching("BLE搜索性能统计 - ").size(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return found_signals == 10; }, 5000));
}

TEST_F(ScanWorker, AnUnchangedSignatureSignalsNothing)
{
    start();
    wait_until_reading();
    receive(report(3, "Tag", -40));
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->get_performance_stats().signals_sent == 1; }, 5000));
    // Older than 5.0 s: the same sighting replaces the row, and a new address
    // type replaces it too; neither changes what the window shows.
    now += 6.0;
    receive(report(3, "Tag", -40));
    // total_processed going up shows that the row was replaced, so the missing signal is not due
    // to a skipped report.
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->get_performance_stats().total_processed == 2; }, 5000));
    now += 6.0;
    receive(report(3, "Tag", -40, "0x1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->get_performance_stats().total_processed == 3; }, 5000));
    EXPECT_EQ(store->get_all_devices_sorted().front().addr_type(), QStringLiteral("0x1"));
    // A sighting that does not replace the row found_signals nothing either.
    receive(report(3, "Tag", -45));
    // The clock has not moved since the -40 sighting and -45 is weaker, so the report counts as a
    // duplicate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->get_performance_stats().duplicates_filtered == 1; }, 5000));
    worker->force_stop();
    EXPECT_EQ(worker->get_performance_stats().signals_sent, 1);
}

TEST_F(ScanWorker, ClearingTheLogPausesThePassesUntilTheNextLine)
{
    start();
    wait_until_reading();
    receive(report(1));
    ASSERT_TRUE(wait_for_rows(1));
    singleton<Message>().clear();
    // Taken after the clear and before the next report, so the one extra line checked below is
    // that report: the worker neither reads old lines again nor misses the new one.
    const auto received = worker->get_performance_stats().total_received;
    receive(report(2));
    ASSERT_TRUE(wait_for_rows(2));
    EXPECT_EQ(worker->get_performance_stats().total_received, received + 1);
    worker->force_stop();
}

TEST_F(ScanWorker, AQuietShutdownSendsNothing)
{
    start();
    wait_until_reading();
    // Unlike force_stop(), this ends the thread without a system line and without the closing log
    // entry.
    EXPECT_TRUE(worker->shutdown());
    EXPECT_TRUE(system_lines.isEmpty());
    EXPECT_FALSE(log.contains("BLE搜索线程已停止"));
    // The stop sequence finds nothing running afterwards.
    worker->force_stop();
    EXPECT_TRUE(system_lines.isEmpty());
}

}  // namespace
}  // namespace tessara::test
