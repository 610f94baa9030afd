/*
 * Tests the logging at two levels. The sink tests call DailyFileSink directly on the test's own
 * thread, with made-up record times and clocks, to check when files change, which old ones go and
 * when text is flushed. The file log tests use open_file_log, the TLOG macros and close_file_log,
 * where a writer thread empties a queue, and check that records are neither lost nor reordered.
 * That file log is one per process, so each test that opens it closes it again before its
 * temporary folder is removed.
 */
#include "log_capture.h"
#include "utils/log_sinks.h"
#include "utils/logger.h"

#include <QRegularExpression>

#include <gtest/gtest.h>
#include <spdlog/details/log_msg.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessara::logging::DailyFileSink;

namespace {

// A folder of its own for each test, removed with its contents at the end. The process id keeps
// parallel runs apart and the counter keeps folders within one run apart. Declare it before any
// sink that writes into it, so that the sink closes first.
struct TempDir {
    TempDir()
    {
        path =
            fs::temp_directory_path() / ("tessara-log-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so a crashed earlier run may have left a folder of this name
        // behind.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
    static inline int counter = 0;
};

// Returns the whole file unchanged, or an empty string if it cannot be opened, which lets the
// polling loops below start before anything has been written.
std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Hands the sink one record stamped with the given time instead of the current one, so a test can
// cross days without waiting. There is no queue in between: the sink has handled the record when
// this returns.
void log_at(DailyFileSink& sink, DailyFileSink::Clock::time_point t, std::string_view text)
{
    spdlog::details::log_msg msg(spdlog::source_loc{"src/a/b.cpp", 7, "fn"}, "tessara", spdlog::level::info, text);
    msg.time = t;
    sink.log(msg);
}

// Sorted because a directory is listed in no particular order, while the tests compare by
// position.
std::vector<std::string> names_in(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(Log, RecordLayoutNamesLevelModuleFunctionAndLine)
{
    tessara::test::LogCapture capture;
    TLOG_DEBUG("a {} b {}", 1, QStringLiteral("中文"));
    TLOG_WARNING("warn");
    TLOG_INFO("info");
    TLOG_ERROR("err");
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 4);
    // The level is padded to eight characters so that the columns line up. The module is this
    // source file's path with dots for slashes and no extension, and TestBody is the method
    // GoogleTest generates for a test.
    const QRegularExpression layout(QStringLiteral(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \| (DEBUG   |INFO    |WARNING |ERROR   ) \| tests\.utils\.log_test:TestBody:\d+ - .*$)"));
    for (const auto& line : lines) {
        EXPECT_TRUE(layout.match(line).hasMatch()) << line.toStdString();
    }
    EXPECT_TRUE(lines[0].contains(QStringLiteral("| DEBUG    |")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" - a 1 b 中文")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("| WARNING  |")));
}

TEST(Log, FileNamesTheCleanUpConsidersLogFiles)
{
    for (const char* yes :
         {"log.log", "log.log.1", "log.2026-01-01_00-00-00_000000.log", "log.x.log.gz", "log.a.b.log"}) {
        EXPECT_TRUE(DailyFileSink::is_log_file_name(yes)) << yes;
    }
    // Starting with "log." is not enough (log.txt, log.), nor is ending in ".log" (mylog.log,
    // other.log). The clean-up deletes by name, so a looser match could remove files that are not
    // logs.
    for (const char* no : {"log.txt", "mylog.log", "log", "log.", "other.log", "ble_devices.db"}) {
        EXPECT_FALSE(DailyFileSink::is_log_file_name(no)) << no;
    }
}

TEST(Log, FileChangesADayAfterItsCreationNotAtMidnight)
{
    TempDir dir;
    const auto file = dir.path / "log.log";
    const auto created = DailyFileSink::Clock::now() - 2 * 24h - 1h;  // created 49 hours ago
    auto now = DailyFileSink::Clock::now();
    {
        // The temporary stream closes at the end of this statement, so the old record is on disk
        // before the sink opens the file.
        std::ofstream(file) << "old record\n";
        // The creation time is supplied by a function, since a test cannot backdate it on a real
        // file.
        DailyFileSink sink(
            file, [&](const fs::path&) { return created; }, [&] { return now; });
        // 23 hours after creation is still within the first 24, even where midnight lies in
        // between, so the record joins the old file.
        log_at(sink, created + 23h, "same day");
        EXPECT_EQ(names_in(dir.path).size(), 1u);
        // The change was due at 24 hours. Adding whole days until the record's 49 hours are passed
        // gives 48 and then 72, which the last two records probe from both sides: 71 stays, 72
        // changes.
        log_at(sink, created + 49h, "two days later");
        // The old file is set aside, the record opens a fresh log.log.
        const auto names = names_in(dir.path);
        ASSERT_EQ(names.size(), 2u);
        // The name set aside has a digit after "log.", which sorts before the "l" of log.log.
        EXPECT_EQ(names[1], "log.log");
        EXPECT_EQ(names[0], DailyFileSink::aside_name(created));
        EXPECT_EQ(read_file(dir.path / names[0]), "old record\nsame day\n");
        // The change time moved in whole days past the record: 72 h after creation.
        log_at(sink, created + 71h, "third");
        EXPECT_EQ(names_in(dir.path).size(), 2u);
        log_at(sink, created + 72h, "fourth");
        EXPECT_EQ(names_in(dir.path).size(), 3u);
    }
    EXPECT_EQ(read_file(file), "fourth\n");
}

TEST(Log, FilesUnchangedForThirtyDaysAreRemovedAtChangeAndAtClose)
{
    TempDir dir;
    const auto now = DailyFileSink::Clock::now();
    // Writes first and sets the age afterwards, as writing would reset the modification time. File
    // times have a clock of their own, hence the conversion.
    auto touch = [&](const std::string& name, std::chrono::hours age) {
        std::ofstream(dir.path / name) << name;
        fs::last_write_time(dir.path / name, std::chrono::file_clock::from_sys(now - age));
    };
    // The ages lie around the 30-day limit: an hour over is removed, 29 days is kept, and a
    // numbered file of 31 days is removed as well. notes.txt is the oldest but stays, because its
    // name is not that of a log file.
    touch("log.2026-01-01_00-00-00_000000.log", 30 * 24h + 1h);
    touch("log.2026-01-02_00-00-00_000000.log", 29 * 24h);
    touch("log.old.log.1", 31 * 24h);
    touch("notes.txt", 90 * 24h);
    {
        DailyFileSink sink(dir.path / "log.log", {}, [&] { return now; });
        log_at(sink, now, "x");
        EXPECT_EQ(names_in(dir.path).size(), 5u);  // nothing removed before a change or close
    }
    // The sink was destroyed at the end of the block, so this is the state after the clean-up at
    // close.
    EXPECT_EQ(names_in(dir.path),
              (std::vector<std::string>{"log.2026-01-02_00-00-00_000000.log", "log.log", "notes.txt"}));
}

TEST(Log, FileLogWritesEveryQueuedRecordFromManyThreadsBeforeClosing)
{
    TempDir dir;
    ASSERT_TRUE(tessara::logging::open_file_log(dir.path / "log.log"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                TLOG_INFO("thread {} record {}", t, i);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // Closing waits for the queue to be written out, so all 4 x 500 = 2000 lines can be counted
    // right after it.
    tessara::logging::close_file_log();
    const std::string text = read_file(dir.path / "log.log");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2000);
    // Each thread's records keep their order.
    std::size_t pos = 0;
    // Each search starts where the previous record was found, so a record that came too early is
    // missed and fails the test. The line break in the search text keeps "record 1" from matching
    // "record 10".
    for (int i = 0; i < 500; ++i) {
        pos = text.find("thread 2 record " + std::to_string(i) + "\n", pos);
        ASSERT_NE(pos, std::string::npos) << i;
    }
}

TEST(Log, MoreRecordsThanTheQueueHoldsWaitTheirTurnAndKeepTheirOrder)
{
    TempDir dir;
    ASSERT_TRUE(tessara::logging::open_file_log(dir.path / "log.log"));
    constexpr int kRecords = 30000;
    for (int i = 0; i < kRecords; ++i) {
        TLOG_DEBUG("flood record {}", i);
    }
    TLOG_WARNING("after the flood");
    // A warning is written at once, however many records wait before it.
    const auto until = std::chrono::steady_clock::now() + 10s;
    std::string text;
    // Polls for up to ten seconds with the log still open, to show that the warning arrives
    // without the help of a close.
    while (text.find("after the flood") == std::string::npos && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
        text = read_file(dir.path / "log.log");
    }
    tessara::logging::close_file_log();
    text = read_file(dir.path / "log.log");
    // The extra one is the warning. An exact count shows that a full queue made the caller wait
    // rather than drop records.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kRecords + 1);
    std::size_t pos = 0;
    // Checks every 997th record, 31 in all, to keep the search short. pos ends at record 29910,
    // and the warning must come after it.
    for (int i = 0; i < kRecords; i += 997) {
        pos = text.find(" - flood record " + std::to_string(i) + "\n", pos);
        ASSERT_NE(pos, std::string::npos) << i;
    }
    EXPECT_GT(text.find("after the flood"), pos);
}

TEST(Log, ClosingTheFileLogWhileItsWriterChecksForIdleEndsNothing)
{
    // The writer thread looks at its queue after every record; a close at
    // that moment once left the writer holding the last reference to its own
    // pool, whose destructor then joined the thread it ran on (the process
    // ended in std::terminate).
    TempDir dir;
    // The timing that matters is hit only by chance, so the open, write and close cycle is
    // repeated many times.
    for (int round = 0; round < 1000; ++round) {
        ASSERT_TRUE(tessara::logging::open_file_log(dir.path / "log.log"));
        for (int i = 0; i < 20; ++i) {
            TLOG_INFO("round {} record {}", round, i);
        }
        tessara::logging::close_file_log();
    }
    const std::string text = read_file(dir.path / "log.log");
    // All rounds share one file, so the total also shows that reopening appends and that no close
    // cut off its last records.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1000 * 20);
}

TEST(Log, UnwritableFolderIsReportedNotThrown)
{
    // No folder can be created under /proc, not even by root, so this fails whoever runs the test.
    EXPECT_FALSE(tessara::logging::open_file_log("/proc/no-such-folder/log.log"));
}

TEST(Log, AFloodOfRecordsIsFlushedOnceTheWriterHasCaughtUp)
{
    TempDir dir;
    const auto now = DailyFileSink::Clock::now();
    DailyFileSink sink(dir.path / "log.log", {}, [&] { return now; });
    bool idle = false;
    // The sink asks this function whether the writer has caught up. The flag stands in for the
    // queue, so the test decides when the answer changes.
    sink.set_flush_when_idle([&] { return idle; });
    log_at(sink, now, "first");
    log_at(sink, now, "second");
    EXPECT_EQ(read_file(dir.path / "log.log"), "");  // more were waiting: still in the writer's buffer
    idle = true;
    // The flush that follows this record also brings out the two held back before it, in order.
    log_at(sink, now, "third");
    EXPECT_EQ(read_file(dir.path / "log.log"), "first\nsecond\nthird\n");
}

TEST(Log, FileLogIsUpToDateWheneverTheWriterIsIdle)
{
    TempDir dir;
    ASSERT_TRUE(tessara::logging::open_file_log(dir.path / "log.log"));
    for (int i = 0; i < 300; ++i) {
        TLOG_DEBUG("record {}", i);
    }
    // No close: the records reach the file as soon as the writer is through them.
    const auto until = std::chrono::steady_clock::now() + 10s;
    std::string text;
    // The deadline turns records that never arrive into a failed count below instead of an endless
    // loop.
    while (std::count(text.begin(), text.end(), '\n') < 300 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
        text = read_file(dir.path / "log.log");
    }
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 300);
    EXPECT_NE(text.find(" - record 299\n"), std::string::npos);
    // Closed only after the checks, so that the close cannot be what brought the records to the
    // file.
    tessara::logging::close_file_log();
}
