// The BLE device store on real SQLite files in a temporary folder, with a
// hand-set clock: the update rule, scores and queries, the change signature,
// sessions and reopening, and files of older layouts built by SQL.

#include "ble_store_test_support.h"
#include "log_capture.h"

#include "cores/errors.h"

#include <QFile>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace tessara::test {
namespace {

using Store = StoreFolder;

// A stored row reduced to what the update rule cases vary. The address equals that of the
// sightings it is compared with, and the score is given directly, so it need not fit any signal.
BLEDeviceRow row_of(int has_name, int score, double timestamp)
{
    return BLEDeviceRow{.device_address = "AA", .timestamp = timestamp, .has_name = has_name, .quality_score = score};
}

TEST_F(Store, UpdateRuleTable)
{
    auto store = open_store();
    struct Case {
        const char* what;
        int row_has_name;
        int row_score;
        double age;
        QString name;
        int rssi;
        bool replace;
    };
    // Sightings score 50 for a name plus a signal part: 50 at -20 and -25, 30 at -45 and -55, 0 at
    // -90 and -95. Gaining a name replaces at once and losing it never does, whatever the signal.
    // Otherwise a lower score is refused at any age, and an equal or slightly higher one waits
    // until the row is more than 5.0 s old. At -55 an unnamed sighting scores 30: against a row of
    // 10 that is +20 and waits, against a row of 0 it is +30 and does not.
    const Case cases[] = {
        {"a name arrives, worse signal", 0, 30, 0.0, "Tag", -95, true},
        {"the name goes, far better signal", 1, 60, 100.0, "", -20, false},
        {"blank name counts as none", 1, 60, 100.0, " \t", -20, false},
        {"+20 unnamed, young row", 0, 10, 0.0, "", -55, false},
        {"+20 unnamed, row exactly 5.0 s old", 0, 10, 5.0, "", -55, false},
        {"+20 unnamed, row just over 5.0 s old", 0, 10, 5.001, "", -55, true},
        {"+30 unnamed replaces at once", 0, 0, 0.0, "", -55, true},
        {"+40 named replaces at once", 1, 60, 0.0, "Tag", -25, true},
        {"equal score, young row", 0, 30, 1.0, "", -45, false},
        {"equal score, exactly 5.0 s", 0, 30, 5.0, "", -45, false},
        {"equal score, over 5.0 s", 0, 30, 5.5, "", -45, true},
        {"lower score never", 0, 50, 1000.0, "", -45, false},
        {"lower score named never", 1, 100, 1000.0, "Tag", -90, false},
    };
    for (const Case& c : cases) {
        // The row's age is set through its timestamp, counted back from the test clock, so no case
        // has to wait.
        const BLEDeviceRow row = row_of(c.row_has_name, c.row_score, now - c.age);
        EXPECT_EQ(store->should_update_device(row, ble("AA", c.rssi, c.name)), c.replace) << c.what;
    }
}

TEST_F(Store, ASightingNotTakenKeepsTheOldTimestamp)
{
    auto store = open_store();
    // The same sighting is offered each time, so its score stays equal and age alone decides.
    const BLEBlueVO tag = ble("C0FFEE000001", -75);
    EXPECT_TRUE(store->add_or_update_device(tag));
    const QStringList first = query_rows(path(), "SELECT timestamp FROM ble_devices");
    now += 3.0;
    // The return value tells whether the sighting was stored; false is the normal answer here, not
    // an error.
    EXPECT_FALSE(store->add_or_update_device(tag));
    EXPECT_EQ(query_rows(path(), "SELECT timestamp FROM ble_devices"), first);
    now += 2.0;  // 5.0 s after the stored sighting: not older than 5.0 s
    EXPECT_FALSE(store->add_or_update_device(tag));
    now += 0.5;  // counted from the accepted sighting, not the last one seen
    EXPECT_TRUE(store->add_or_update_device(tag));
    EXPECT_NE(query_rows(path(), "SELECT timestamp FROM ble_devices"), first);
    EXPECT_EQ(store->get_device_count(), 1);
}

TEST_F(Store, AnUnchangedSightingWritesNothing)
{
    auto store = open_store();
    // Scores 80. The sighting at -41 below scores 80 too and comes at the same clock time, so the
    // rule refuses it.
    ASSERT_TRUE(store->add_or_update_device(ble("C0FFEE000001", -40, "Tag")));
    // data_version changes for a reader whenever another connection commits.
    SqliteDatabase reader(path());
    // The value is comparable only within one connection, so both reads go through this same
    // reader.
    SqliteStatement version = reader.prepare("PRAGMA data_version");
    auto read_version = [&] {
        // A statement left standing on its row would step past it at the next call instead of
        // running again, so it is reset between reads.
        StatementResetter reset(version);
        EXPECT_TRUE(version.step());
        return version.column_int64(0);
    };
    const auto before = read_version();
    EXPECT_FALSE(store->add_or_update_device(ble("C0FFEE000001", -41, "Tag")));
    EXPECT_EQ(read_version(), before);
    // The counter-check: a stored sighting does move the version, so the equality above is no
    // accident of a reader that sees no commits.
    EXPECT_TRUE(store->add_or_update_device(ble("C0FFEE000002", -41, "Tag")));
    EXPECT_NE(read_version(), before);
}

TEST_F(Store, EachReplacementLeavesTheWholeRowAsItsSightingGivesIt)
{
    // A replacement writes only the columns whose value changes; whichever
    // they are, the row and the orders the indexes serve come out whole.
    auto store = open_store();
    const QString sql = QStringLiteral("SELECT device_address, addr_type, addr_id_peer, device_rssi, device_name, "
                                       "timestamp, has_name, quality_score FROM ble_devices");
    // later is the number of seconds the clock moves before the sighting. row is the stored row
    // joined with '|', its timestamp left blank because that is checked on its own.
    struct Step {
        const char* what;
        BLEBlueVO sighting;
        double later;
        const char* row;
    };
    // Steps that leave the score equal need more than 5 s to be taken. Two are quick: the name's
    // arrival, 10 to 60, and the jump from -70 to -20, which lifts the score from 60 to 100.
    const Step steps[] = {
        {"first sighting", ble("AA", -75, {}, "0x1"), 0.0, "AA|0x0|0x1|-75|||0|10"},
        {"the name alone changes the score and has_name", ble("AA", -75, "Tag", "0x1"), 1.0,
         "AA|0x0|0x1|-75|Tag||1|60"},
        {"the RSSI alone, same score, after 5 s", ble("AA", -70, "Tag", "0x1"), 6.0, "AA|0x0|0x1|-70|Tag||1|60"},
        {"the address type alone, after 5 s", ble("AA", -70, "Tag", "0x1", "0x2"), 6.0, "AA|0x2|0x1|-70|Tag||1|60"},
        {"the score alone jumps", ble("AA", -20, "Tag", "0x1", "0x2"), 0.5, "AA|0x2|0x1|-20|Tag||1|100"},
        {"everything but the key, after 5 s", ble("AA", -20, "Other", "0x1", "0x3"), 6.0,
         "AA|0x3|0x1|-20|Other||1|100"},
        {"unchanged, after 5 s: only the time", ble("AA", -20, "Other", "0x1", "0x3"), 6.0,
         "AA|0x3|0x1|-20|Other||1|100"},
    };
    for (const Step& step : steps) {
        now = now + step.later;
        EXPECT_TRUE(store->add_or_update_device(step.sighting)) << step.what;
        const QStringList rows = query_rows(path(), sql);
        ASSERT_EQ(rows.size(), 1) << step.what;
        QStringList values = rows.front().split(QLatin1Char('|'));
        // Field 5 is the timestamp. It must equal the clock even when nothing else changed, since
        // the next 5 s are counted from it.
        EXPECT_EQ(values[5].toDouble(), now.load()) << step.what;
        values[5].clear();
        EXPECT_EQ(values.join(QLatin1Char('|')), QString::fromLatin1(step.row)) << step.what;
    }
    // The indexes follow: the RSSI filter and the order read the new values.
    ASSERT_TRUE(store->add_or_update_device(ble("BB", -65, "Second")));
    // AA was stored at -75 at first and passes a limit of -30 only with its latest value, -20; BB
    // at -65 stays out.
    EXPECT_EQ(describe(store->get_devices_by_rssi_threshold(-30)), QStringList{"AA#0x1 Other -20"});
    EXPECT_EQ(describe(store->get_all_devices_sorted()), (QStringList{"AA#0x1 Other -20", "BB# Second -65"}));
}

TEST_F(Store, QualityScores)
{
    auto store = open_store();
    struct Case {
        QString name;
        int rssi;
        int score;
    };
    // The name gives 50 and the signal gives 50 at -30, 30 at -60, 10 at -80 and 0 at -81, so the
    // limits belong to the better band. An RSSI of 0 means no reading and gives nothing, yet 5
    // counts as strong. Names made of spaces, the ideographic space included, count as no name.
    const Case cases[] = {
        {"", 0, 0},     {"", -25, 50},       {"Tag", -65, 60}, {"Tag", -30, 100}, {"", -30, 50},
        {"", -60, 30},  {"", -61, 10},       {"", -80, 10},    {"", -81, 0},      {"  ", -50, 30},
        {"Tag", 0, 50}, {"\u3000", -50, 30}, {"x", -100, 50},  {"", 5, 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store->_calculate_quality_score(ble("AA", c.rssi, c.name)), c.score)
            << c.name.toStdString() << " " << c.rssi;
    }
}

TEST_F(Store, QueriesThresholdsAndOrder)
{
    auto store = open_store();
    EXPECT_TRUE(store->add_or_update_device(ble("A1", -80)));  // 10
    now += 1;
    EXPECT_TRUE(store->add_or_update_device(ble("A2", -81)));  // 0
    now += 1;
    EXPECT_TRUE(store->add_or_update_device(ble("A3", 0)));  // no RSSI: 0, stored as 0
    now += 1;
    EXPECT_TRUE(store->add_or_update_device(ble("A4", -70)));  // 10, newer than A1
    now += 1;
    EXPECT_TRUE(store->add_or_update_device(ble("A5", -40, "Named")));  // 80

    // Higher scores come first. The ties come newest first: A4 before A1 at score 10, A3 before A2
    // at score 0.
    EXPECT_EQ(describe(store->get_all_devices_sorted()),
              (QStringList{"A5# Named -40", "A4#  -70", "A1#  -80", "A3#  0", "A2#  -81"}));
    LogCapture log;
    // The limit itself is included: A1 at -80 stays and A2 at -81 goes. A3 passes because its
    // stored 0 is compared as a plain number.
    EXPECT_EQ(describe(store->get_devices_by_rssi_threshold(-80)),
              (QStringList{"A5# Named -40", "A4#  -70", "A1#  -80", "A3#  0"}));
    EXPECT_TRUE(log.contains("RSSI过滤查询: 阈值=-80dBm, 结果=4个设备"));
    EXPECT_EQ(describe(store->get_devices_by_rssi_threshold(0)), QStringList{"A3#  0"});
    EXPECT_TRUE(store->get_devices_by_rssi_threshold(1).isEmpty());
    EXPECT_EQ(query_rows(path(), "SELECT device_rssi, quality_score FROM ble_devices WHERE device_address='A3'"),
              QStringList{"0|0"});
}

TEST_F(Store, IdentityIsAddressAndIdPeer)
{
    auto store = open_store();
    // Without a device or without an address there is nothing to key a row by; both are refused
    // with false, not with an exception.
    EXPECT_FALSE(store->add_or_update_device(std::nullopt));
    EXPECT_FALSE(store->add_or_update_device(ble("", -40, "No address")));
    EXPECT_TRUE(store->add_or_update_device(ble("D1", -60, "", "0x0")));
    // Score and clock are those of the row just stored, so a match with it would be refused. True
    // therefore means that a separate row was made.
    EXPECT_TRUE(store->add_or_update_device(ble("D1", -60, "", "0x1")));
    EXPECT_TRUE(store->add_or_update_device(ble("D1", -60, "", "")));
    EXPECT_EQ(store->get_device_count(), 3);
    // Without an id peer a sighting matches only the row without one.
    EXPECT_TRUE(store->add_or_update_device(ble("D1", -60, "Named", "")));
    // Only the row with the empty peer took the name; the other two stay unnamed.
    EXPECT_EQ(query_rows(path(), "SELECT addr_id_peer, device_name FROM ble_devices ORDER BY addr_id_peer"),
              (QStringList{"|Named", "0x0|", "0x1|"}));
    EXPECT_EQ(query_rows(path(), "SELECT has_name, quality_score FROM ble_devices WHERE addr_id_peer=''"),
              QStringList{"1|80"});
}

TEST_F(Store, ChangeSignature)
{
    auto store = open_store();
    const BLEBlueVO a = ble("A", -50, "x", "0x0");
    const BLEBlueVO b = ble("B", -60, "", "");
    // Each call compares the list with the one remembered from the call before and then remembers
    // the new one, so the order of these lines matters.
    EXPECT_FALSE(store->has_data_changed({})) << "an empty list right after creation";
    EXPECT_TRUE(store->has_data_changed({a, b}));
    EXPECT_FALSE(store->has_data_changed({b, a})) << "order does not count";
    EXPECT_FALSE(store->has_data_changed({ble("A", -50, "x", "0x0", "0x1"), b})) << "address type does not count";
    // RSSI, name and id peer are changed one at a time from here on, each against the list of the
    // previous line, so each is shown to count by itself.
    EXPECT_TRUE(store->has_data_changed({ble("A", -51, "x", "0x0"), b}));
    EXPECT_TRUE(store->has_data_changed({ble("A", -51, "y", "0x0"), b}));
    EXPECT_TRUE(store->has_data_changed({ble("A", -51, "y", "0x1"), b}));
    EXPECT_TRUE(store->has_data_changed({}));
    EXPECT_FALSE(store->has_data_changed({})) << "the empty list is remembered too";
    EXPECT_TRUE(store->has_data_changed({a}));
    // The remembered list held one device. Without the reset the next call would see a change from
    // that list to the empty one.
    store->start_new_search_session();
    EXPECT_FALSE(store->has_data_changed({})) << "a session starts from the empty list";
}

TEST_F(Store, TheStoredChangeIsTheChangeOfTheStoredListWithoutReadingIt)
{
    // The same steps on two files: one store asked about its rows, the other
    // about the list read back from its table.
    auto told = open_store(path("told.db"));
    auto read = open_store(path("read.db"));
    // Runs one step on both stores, then asks each in its own way and returns the two answers. The
    // row count must match the list even while the stores are closed, when the list comes back
    // empty.
    const auto both = [&](const std::function<void(BLEDeviceStorage&)>& step) {
        step(*told);
        step(*read);
        const BLEDeviceStorage::StoredChange change = told->check_stored_change();
        const QList<BLEBlueVO> list = read->get_all_devices_sorted();
        EXPECT_EQ(change.rows, list.size());
        return std::make_pair(change.changed, read->has_data_changed(list));
    };
    using Step = std::function<void(BLEDeviceStorage&)>;
    // The steps run in order on the same two stores, so each builds on the rows and the remembered
    // state the earlier ones left.
    const std::vector<std::pair<const char*, Step>> steps{
        {"nothing yet", [](BLEDeviceStorage&) {}},
        {"a new device", [](BLEDeviceStorage& s) { s.add_or_update_device(ble("A", -70)); }},
        {"the same sighting, not taken", [](BLEDeviceStorage& s) { s.add_or_update_device(ble("A", -70)); }},
        {"a better signal", [](BLEDeviceStorage& s) { s.add_or_update_device(ble("A", -45)); }},
        {"a name", [](BLEDeviceStorage& s) { s.add_or_update_device(ble("A", -80, "Tag")); }},
        {"another peer of the address", [](BLEDeviceStorage& s) { s.add_or_update_device(ble("A", -80, "", "0x1")); }},
        {"only the address type, an old row",
         [this](BLEDeviceStorage& s) {
             // The step runs once per store, so the clock moves 12 s in all. Either way the row is
             // more than 5 s old when its store sees the sighting, and the new address type is
             // written although the score is equal.
             now = now + 6.0;
             s.add_or_update_device(ble("A", -80, "Tag", "", "0x1"));
         }},
        {"a sighting without an address", [](BLEDeviceStorage& s) { s.add_or_update_device(ble("", -30)); }},
        {"a new session", [](BLEDeviceStorage& s) { s.start_new_search_session(); }},
        {"a device of the session", [](BLEDeviceStorage& s) { s.add_or_update_device(ble("B", -60, "Bud")); }},
        {"closed and reopened",
         [](BLEDeviceStorage& s) {
             s.close();
             s.reconnect_if_needed();
         }},
        {"closed", [](BLEDeviceStorage& s) { s.close(); }},
        {"reopened", [](BLEDeviceStorage& s) { s.reconnect_if_needed(); }},
    };
    for (const auto& [what, step] : steps) {
        const auto [changed, read_changed] = both(step);
        EXPECT_EQ(changed, read_changed) << what;
    }
    // A store opened on rows of an earlier run knows them.
    told.reset();
    // The old store is destroyed before the file is opened again. The new one starts from an empty
    // remembered list.
    told = open_store(path("told.db"));
    read.reset();
    read = open_store(path("read.db"));
    const auto [changed, read_changed] = both([](BLEDeviceStorage&) {});
    // Device B was stored after the session began and is still in the file, so the first check
    // goes from empty to one row and reports a change.
    EXPECT_TRUE(changed);
    EXPECT_EQ(changed, read_changed);
}

TEST_F(Store, SessionsEmptyOnceAndKeepRows)
{
    LogCapture log;
    auto store = open_store();
    EXPECT_TRUE(store->add_or_update_device(ble("S1", -50)));
    // The first start empties the table, even of rows stored before any session.
    store->start_new_search_session();
    EXPECT_TRUE(log.contains("新搜索会话开始,清空历史数据"));
    EXPECT_EQ(store->get_device_count(), 0);
    EXPECT_TRUE(store->add_or_update_device(ble("S2", -50)));
    // A second start without an end in between belongs to the running session, so S2 stays.
    store->start_new_search_session();
    EXPECT_TRUE(log.contains("继续当前搜索会话,保持现有数据"));
    EXPECT_EQ(store->get_device_count(), 1);
    // Ending deletes nothing; it only lets the next start empty the table again.
    store->end_search_session();
    EXPECT_TRUE(log.contains("搜索会话结束,数据保持在数据库中"));
    EXPECT_EQ(describe(store->get_devices_by_rssi_threshold(-100)), QStringList{"S2#  -50"});
    store->start_new_search_session();
    EXPECT_EQ(store->get_device_count(), 0);
}

TEST_F(Store, CloseReopenAndRestart)
{
    LogCapture log;
    auto store = open_store();
    EXPECT_TRUE(store->add_or_update_device(ble("R1", -50, "Kept")));
    EXPECT_TRUE(store->is_connected());
    store->close();
    EXPECT_TRUE(log.contains("SQLite连接已关闭,数据持久化保存"));
    EXPECT_FALSE(store->is_connected());
    // While closed, the list queries give empty lists, the count gives 0 and an update gives
    // false. None of them throws, so the log is what tells a closed store from an empty one.
    EXPECT_TRUE(store->get_all_devices_sorted().isEmpty());
    EXPECT_TRUE(store->get_devices_by_rssi_threshold(-100).isEmpty());
    EXPECT_EQ(log.matching("SQLite连接不可用,返回空结果").size(), 2);
    EXPECT_EQ(store->get_device_count(), 0);
    EXPECT_TRUE(log.contains("获取设备数量失败: "));
    EXPECT_FALSE(store->add_or_update_device(ble("R2", -50)));
    EXPECT_TRUE(log.contains("添加/更新设备失败: "));

    store->reconnect_if_needed();
    EXPECT_TRUE(log.contains("重新连接SQLite数据库"));
    EXPECT_TRUE(store->is_connected());
    // The R2 offered while closed was dropped, not kept for later; only the row stored before the
    // close is there.
    EXPECT_EQ(describe(store->get_all_devices_sorted()), QStringList{"R1# Kept -50"});
    EXPECT_TRUE(store->add_or_update_device(ble("R2", -50)));  // statements prepared again

    // A restart reads the previous run's rows until a session starts.
    store.reset();
    auto next_run = open_store();
    EXPECT_EQ(next_run->get_device_count(), 2);
    EXPECT_EQ(describe(next_run->get_devices_by_rssi_threshold(-60)), (QStringList{"R1# Kept -50", "R2#  -50"}));
}

TEST_F(Store, AFailedReopenIsLoggedAndQueriesStayEmpty)
{
    auto store = open_store();
    // Closed first, so the file can be replaced on disk without an open connection to it.
    store->close();
    QFile::remove(path());
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // SQLite knows its files by their first bytes, so a page of 'x' is refused as a database.
    file.write(QByteArray(4096, 'x'));
    file.close();
    LogCapture log;
    // Unlike the constructor, which throws for such a file, a failed reconnect is logged and
    // leaves the store closed.
    store->reconnect_if_needed();
    EXPECT_TRUE(log.contains("重连数据库失败: "));
    EXPECT_TRUE(store->get_all_devices_sorted().isEmpty());
    EXPECT_FALSE(store->is_connected());
}

// ------------------------------------------------------------ layouts

const char* const kEightColumns = "device_address TEXT %1, addr_type TEXT, addr_id_peer TEXT, rssi INTEGER, "
                                  "name TEXT, seen REAL, named INTEGER, score INTEGER";

QStringList key_columns(const QString& file)
{
    return query_rows(file, "SELECT name FROM pragma_table_info('ble_devices') WHERE pk > 0 ORDER BY pk");
}

// Sorted by identity so that the order of insertion does not matter. The star keeps the columns in
// table order, which shows whether a migration put each value in its place.
const QStringList kAllRows{"SELECT * FROM ble_devices ORDER BY device_address, addr_id_peer"};

TEST_F(Store, TableKeyedByTheAddressAloneIsMigrated)
{
    // The inner arg puts the key into the column list, the outer one puts that list into the
    // statement. The columns from rssi on carry other names than in the current layout.
    build(path(), QString("CREATE TABLE ble_devices (%1);"
                          "INSERT INTO ble_devices VALUES ('B2', '0x1', '0x0', -70, 'Second', 2.5, 1, 60);"
                          "INSERT INTO ble_devices VALUES ('A1', '0x0', '', -40, '', 1.5, 0, 30);")
                      .arg(QString(kEightColumns).arg("PRIMARY KEY")));
    LogCapture log;
    auto store = open_store();
    EXPECT_TRUE(log.contains("检测到旧数据库结构，开始迁移..."));
    EXPECT_TRUE(log.contains("数据库结构迁移完成，迁移了 2/2 条记录"));
    EXPECT_EQ(key_columns(path()), (QStringList{"device_address", "addr_id_peer"}));
    // Copied by position into the current columns.
    EXPECT_EQ(query_rows(path(), kAllRows[0]),
              (QStringList{"A1|0x0||-40||1.5|0|30", "B2|0x1|0x0|-70|Second|2.5|1|60"}));
    // The pattern counts the store's own indexes. The one SQLite makes for the two-column key is
    // named sqlite_autoindex_..., so it is not counted.
    EXPECT_EQ(query_rows(path(), "SELECT count(*) FROM sqlite_master WHERE type='index'"
                                 " AND name LIKE 'idx_%'"),
              QStringList{"6"});
    EXPECT_EQ(describe(store->get_all_devices_sorted()), (QStringList{"B2#0x0 Second -70", "A1#  -40"}));
}

TEST_F(Store, TableWithoutKeyIsRebuiltKeepingTheFirstOfEachIdentity)
{
    // The first two rows share address and peer and collide under the new key. The first one
    // inserted wins, whatever the scores or times.
    build(path(), QString("CREATE TABLE ble_devices (%1);"
                          "INSERT INTO ble_devices VALUES ('D1', '0x0', 'p', -40, 'first', 1.0, 1, 80);"
                          "INSERT INTO ble_devices VALUES ('D1', '0x1', 'p', -90, 'second', 2.0, 1, 50);"
                          "INSERT INTO ble_devices VALUES ('D1', '0x0', '', -50, '', 3.0, 0, 30);"
                          "INSERT INTO ble_devices VALUES (NULL, '0x0', '', -50, '', 3.0, 0, 30);")
                      .arg(QString(kEightColumns).arg("")));
    LogCapture log;
    auto store = open_store();
    EXPECT_TRUE(log.contains("表结构不完整，重新创建..."));
    // Ignored duplicates and the row without an address count as migrated.
    EXPECT_TRUE(log.contains("数据库结构迁移完成，迁移了 4/4 条记录"));
    EXPECT_FALSE(log.contains("迁移数据时跳过无效记录"));
    // Of the four rows counted as migrated two are left: the one with the empty peer and the first
    // of the pair.
    EXPECT_EQ(query_rows(path(), kAllRows[0]), (QStringList{"D1|0x0||-50||3|0|30", "D1|0x0|p|-40|first|1|1|80"}));
    EXPECT_EQ(key_columns(path()), (QStringList{"device_address", "addr_id_peer"}));
}

TEST_F(Store, RowsOfAnotherColumnCountAreSkippedWithAWarning)
{
    // Seven columns, without an id peer. Copying by position needs eight values, so no row of this
    // layout fits.
    build(path(), "CREATE TABLE ble_devices (device_address TEXT PRIMARY KEY, addr_type TEXT, rssi INTEGER,"
                  " name TEXT, seen REAL, named INTEGER, score INTEGER);"
                  "INSERT INTO ble_devices VALUES ('E1', '0x0', -40, 'x', 1.0, 1, 80);"
                  "INSERT INTO ble_devices VALUES (77, '0x0', -40, 'x', 1.0, 1, 80);");
    LogCapture log;
    auto store = open_store();
    const QStringList skipped = log.matching("迁移数据时跳过无效记录: ");
    ASSERT_EQ(skipped.size(), 2);
    EXPECT_TRUE(skipped[0].contains("WARNING"));
    // The warning names the row by its first value and gives the reason. The 77 in the next one
    // was stored as text by the column's TEXT type.
    EXPECT_TRUE(skipped[0].endsWith("迁移数据时跳过无效记录: E1, 错误: Incorrect number of bindings supplied. The "
                                    "current statement uses 8, and there are 7 supplied."))
        << skipped[0].toStdString();
    EXPECT_TRUE(skipped[1].contains("迁移数据时跳过无效记录: 77, 错误: "));
    // Skipped rows are not counted and the migration still completes, so the store opens with an
    // empty table in the current layout.
    EXPECT_TRUE(log.contains("数据库结构迁移完成，迁移了 0/2 条记录"));
    EXPECT_EQ(store->get_device_count(), 0);
    EXPECT_EQ(key_columns(path()), (QStringList{"device_address", "addr_id_peer"}));
}

TEST_F(Store, ACurrentFileIsLeftUntouched)
{
    {
        // The inner scope destroys the store before its file is looked at and opened again.
        auto store = open_store();
        ASSERT_TRUE(store->add_or_update_device(ble("F1", -40, "Kept", "0x0")));
    }
    // Another two-column key counts as current as well.
    const QString other = path("other.db");
    build(other, QString("CREATE TABLE ble_devices (device_address TEXT, addr_type TEXT, addr_id_peer TEXT,"
                         " device_rssi INTEGER, device_name TEXT, timestamp REAL, has_name INTEGER,"
                         " quality_score INTEGER, PRIMARY KEY (device_address, addr_type));"
                         "INSERT INTO ble_devices VALUES ('G1', '0x0', '', -40, '', 1.0, 0, 30);"));
    for (const QString& file : {path(), other}) {
        // Taken before the store opens the file, to be compared with the same dump afterwards.
        const QStringList schema = query_rows(file, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
        const QStringList rows = query_rows(file, kAllRows[0]);
        LogCapture log;
        auto store = open_store(file);
        EXPECT_TRUE(log.contains("数据库结构已是最新版本"));
        EXPECT_FALSE(log.contains("迁移"));
        EXPECT_FALSE(log.contains("创建了新的BLE设备表结构"));
        EXPECT_TRUE(log.contains("BLE设备存储数据库初始化成功"));
        // Nothing may be added either: the second file has no idx_ indexes and does not get them.
        EXPECT_EQ(query_rows(file, "SELECT type, name, sql FROM sqlite_master ORDER BY name"), schema);
        EXPECT_EQ(query_rows(file, kAllRows[0]), rows);
    }
}

TEST_F(Store, ANewFileGetsTheTableAndTheJournalSettings)
{
    LogCapture log;
    auto store = open_store();
    EXPECT_TRUE(log.contains("创建了新的BLE设备表结构（复合主键）"));
    // WAL mode is recorded in the database file itself, so it can be read from outside the store.
    EXPECT_EQ(query_rows(path(), "PRAGMA journal_mode"), QStringList{"wal"});
    const QStringList sql = query_rows(path(), "SELECT sql FROM sqlite_master WHERE name='ble_devices'");
    ASSERT_EQ(sql.size(), 1);
    EXPECT_TRUE(sql[0].contains("PRIMARY KEY (device_address, addr_id_peer)"));
    // Sorted by cid, the position in the table. The order counts, since older rows are copied in
    // by position.
    EXPECT_EQ(query_rows(path(), "SELECT name FROM pragma_table_info('ble_devices') ORDER BY cid"),
              (QStringList{"device_address", "addr_type", "addr_id_peer", "device_rssi", "device_name", "timestamp",
                           "has_name", "quality_score"}));
    EXPECT_EQ(query_rows(path(), "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%'"
                                 " ORDER BY name"),
              (QStringList{"idx_addr_id_peer", "idx_device_address", "idx_has_name", "idx_quality", "idx_rssi",
                           "idx_timestamp"}));
}

TEST_F(Store, AFileThatIsNotADatabaseFailsTheConstruction)
{
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file needs real content: SQLite takes an empty one for a new database, and the
    // construction would succeed.
    file.write(QByteArray("not a database, only text\n").repeated(100));
    file.close();
    LogCapture log;
    try {
        open_store();
        ADD_FAILURE() << "construction succeeded";
    } catch (const DatabaseError& e) {
        // The exception carries SQLite's own message alone; the log line checked below puts the
        // store's prefix before it.
        EXPECT_EQ(e.text(), QStringLiteral("file is not a database"));
    }
    const QStringList failed = log.matching("数据库初始化失败: ");
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains("ERROR"));
    EXPECT_TRUE(failed[0].endsWith("数据库初始化失败: file is not a database"));
}

// ------------------------------------------------------------ two threads

TEST_F(Store, AWriterThreadAndAReaderShareTheStore)
{
    auto store = open_store();
    constexpr int kDevices = 600;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kDevices; ++i) {
            // Addresses run from W0000 to W0599 and the RSSI cycles through -40 to -89, so each
            // sighting makes a new row.
            store->add_or_update_device(ble(QString("W%1").arg(i, 4, 10, QChar('0')), -40 - i % 50));
            if (i % 25 == 0) {
                store->has_data_changed(store->get_all_devices_sorted());
            }
        }
        done = true;
    });
    int reads = 0;
    // Reads at least once, even if the writer has finished before the first pass.
    while (!done || reads == 0) {
        const QList<BLEBlueVO> near = store->get_devices_by_rssi_threshold(-60);
        const int count = store->get_device_count();
        // The list is read before the count. Rows are only added meanwhile, so the count can be
        // larger but not smaller; the other way round a row added in between could break this.
        EXPECT_LE(near.size(), count);
        store->has_data_changed(near);
        ++reads;
    }
    // The writer uses locals of this test by reference and has to end before they go. The loop
    // above uses EXPECT for the same reason: a return before the join would destroy a running
    // thread, which ends the program.
    writer.join();
    EXPECT_EQ(store->get_device_count(), kDevices);
    // In each 50 sightings the 21 from -40 to -60 pass the limit, and 600 / 50 = 12 rounds give
    // 252.
    EXPECT_EQ(store->get_devices_by_rssi_threshold(-60).size(), 21 * kDevices / 50);
}

}  // namespace
}  // namespace tessara::test
