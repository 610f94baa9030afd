// The BLE scan table on the offscreen platform with a temporary home folder:
// full and differential updates, selection, and the column widths kept in
// ~/.qtTessara/table_settings.json.

#include "components/search_blue_table/search_ble_blue_table.h"
#include "log_capture.h"

#include "../console/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tessara::test {
namespace {

// Feeds made-up device lists to the scan table and checks the outcome through its cells, its
// performance counters, its log lines and its settings file. The fixture points HOME at a
// temporary folder before a table is built, because the table loads its column widths from there
// shortly after construction and saves changes there later. Tests of saved widths therefore write
// the file first, make the table, and wait for the load before they resize anything. Device n gets
// an address ending in n as four hex digits and the name "Tag n", so a row's cells can be checked
// against each other.
BLEBlueVO device(int n, int rssi = -60, const QString& peer = "0x0")
{
    return BLEBlueVO(QString("24B2315E%1").arg(n, 4, 16, QChar('0')).toUpper(), "0x0", peer, rssi,
                     QString("Tag %1").arg(n));
}

// The RSSI values run from -40 down to -89 and then repeat, so lists of more than 50 devices
// contain equal values.
QList<BLEBlueVO> devices(int count, int first = 0)
{
    QList<BLEBlueVO> list;
    for (int i = first; i < first + count; ++i) {
        list << device(i, -40 - i % 50);
    }
    return list;
}

// Each test gets its own home folder and at most one live table, which the fixture owns.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        old_home = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
    }
    void TearDown() override
    {
        // The table goes before HOME is put back, so while it exists its settings path stays in
        // the temporary folder.
        table.reset();
        qputenv("HOME", old_home);
    }
    // A second call destroys the table of the first, so references from earlier calls must not be
    // used afterwards. The table is not shown; tests that need real geometry call show()
    // themselves.
    SearchBLEBlueTable& make()
    {
        table = std::make_unique<SearchBLEBlueTable>();
        table->resize(760, 400);
        return *table;
    }
    /// The header settings the BLE window's form applies after building the table.
    static void apply_form_settings(SearchBLEBlueTable& t)
    {
        t.setSortingEnabled(true);
        t.setWordWrap(false);
        t.horizontalHeader()->setMinimumSectionSize(15);
        t.horizontalHeader()->setDefaultSectionSize(100);
        t.horizontalHeader()->setStretchLastSection(true);
    }
    QString settings() const { return home.filePath(".qtTessara/table_settings.json"); }
    // Call this before make(), so that the file is in place when the table loads its widths.
    void write_settings(const QByteArray& text)
    {
        QDir().mkpath(home.filePath(".qtTessara"));
        QFile file(settings());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A missing file reads as empty, so the first save counts as a change for wait_until_saving().
    QByteArray read_settings() const
    {
        QFile file(settings());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    /// Waits until the saved widths have been loaded: from then on a width
    /// change is saved.
    bool wait_until_saving(SearchBLEBlueTable& t)
    {
        const QByteArray before = read_settings();
        int step = 0;
        return QTest::qWaitFor(
            [&] {
                // The width alternates between 151 and 150, since setting an unchanged width would
                // send no resize signal and so cause no save. Name is left at one of these two
                // widths.
                t.horizontalHeader()->resizeSection(SearchBLEBlueTable::Name, 150 + (++step % 2));
                return read_settings() != before;
            },
            5000);
    }
    QStringList column(const SearchBLEBlueTable& t, int c) const
    {
        QStringList out;
        for (int row = 0; row < t.rowCount(); ++row) {
            out << (t.item(row, c) ? t.item(row, c)->text() : "<none>");
        }
        return out;
    }

    QTemporaryDir home;
    QByteArray old_home;
    std::unique_ptr<SearchBLEBlueTable> table;
};

TEST_F(TableTest, FullRebuildOrDifferentialUpdateByHowMuchTheRowCountChanges)
{
    struct Case {
        int shown;  // 0: the placeholder row
        int listed;
        bool rebuild;
    };
    // The cases fit a limit of 50 rows or half the shown rows, whichever is larger; a rebuild
    // needs a change above it. The placeholder counts as one row, so 51 devices are a change of 50
    // and 52 a change of 51. With 200 rows the limit is 100: going to 100 is still differential,
    // going to 99 is a change of 101.
    const Case cases[] = {{0, 51, false},   {0, 52, true},   {100, 150, false},
                          {100, 151, true}, {200, 99, true}, {200, 100, false}};
    for (const Case& c : cases) {
        SearchBLEBlueTable& t = make();
        if (c.shown == 0) {
            t.clear_blue();
        } else {
            t.set_blue(devices(c.shown));
        }
        // The counters run over the table's whole life and already include the filling above, so
        // differences are compared.
        const auto before = t.get_performance_stats();
        t.set_blue(devices(c.listed));
        const auto after = t.get_performance_stats();
        EXPECT_EQ(after.full_rebuilds - before.full_rebuilds, c.rebuild ? 1 : 0) << c.shown << " -> " << c.listed;
        EXPECT_EQ(after.differential_updates - before.differential_updates, c.rebuild ? 0 : 1);
        EXPECT_EQ(t.rowCount(), c.listed);
        EXPECT_EQ(t.get_blue().size(), c.listed) << "every row complete";
        if (c.shown == 0 && !c.rebuild) {
            // The totals can be checked directly here, as this table has had no update before this
            // one.
            EXPECT_EQ(after.total_items_removed, 1) << "the placeholder row";
            EXPECT_EQ(after.total_items_added, 51);
        }
    }
    SearchBLEBlueTable& t = make();
    t.set_blue(devices(3));
    // An empty list is ignored: the three rows stay and the call is not counted as an update.
    t.set_blue({});
    EXPECT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.get_performance_stats().update_count, 1);
}

TEST_F(TableTest, TheRowNumbersFitTheirColumn)
{
    SearchBLEBlueTable& t = make();
    apply_form_settings(t);
    t.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
    // Bold digits are measured so that the column also has room for numbers drawn in bold.
    QFont bold = t.verticalHeader()->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The section's padding (6 px each side) and border (1 px each side).
    const auto needed = [&](int rows) { return metrics.horizontalAdvance(QString::number(rows)) + 2 * 6 + 2; };
    // The counts go from one digit to four, so the column has to grow as the table fills. The
    // header may get its new width only after events have run, hence the wait.
    for (int rows : {7, 120, 600, 1200}) {
        t.set_blue(devices(rows));
        EXPECT_TRUE(QTest::qWaitFor([&] { return t.verticalHeader()->width() >= needed(rows); }, 2000))
            << rows << " rows: the row-number column is " << t.verticalHeader()->width() << " px, " << rows << " needs "
            << needed(rows) << " px";
    }
    // Never narrower than its 16 px of text room.
    t.set_blue(devices(3));
    // The least width is 16 px of text, 12 px of padding and 2 px of border, 30 px in all.
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.verticalHeader()->width() >= 16 + 2 * 6 + 2; }, 2000))
        << t.verticalHeader()->width();
}

TEST_F(TableTest, AChangedRssiRewritesOneRowAlsoUnderAUserSort)
{
    SearchBLEBlueTable& t = make();
    t.setSortingEnabled(true);
    QList<BLEBlueVO> list = devices(10);
    t.set_blue(list);
    // With sorting on, a change to a cell in the sorted column can move its row in the middle of
    // an update. Cells written afterwards by the old row number would land in another device's
    // row, which the loop below would reveal.
    t.sortByColumn(SearchBLEBlueTable::Rssi, Qt::AscendingOrder);
    // Device 3 goes from -43 to -99, below all the others at -40 to -49, so its row has to move to
    // the front.
    list[3] = device(3, -99);
    const auto before = t.get_performance_stats();
    t.set_blue(list);
    const auto after = t.get_performance_stats();
    EXPECT_EQ(after.total_items_updated - before.total_items_updated, 1);
    EXPECT_EQ(after.total_items_added, before.total_items_added);
    t.set_blue(list);
    EXPECT_EQ(t.get_performance_stats().total_items_updated, after.total_items_updated) << "no change, no row";
    // Every row still shows one device's values, and the rows stay sorted.
    QHash<QString, int> expected;
    for (const BLEBlueVO& d : list) {
        expected.insert(d.device_address(), d.device_rssi());
    }
    // Starts below every RSSI in the list, so the first row passes the order check.
    int previous = -1000;
    for (const BLEBlueVO& shown : t.get_blue()) {
        EXPECT_EQ(shown.device_rssi(), expected.value(shown.device_address()));
        // The name is worked out from the address: the last four digits 0003 are read as hex 3 and
        // give "Tag 3".
        EXPECT_EQ(shown.device_name(), QString("Tag %1").arg(shown.device_address().right(4).toInt(nullptr, 16)));
        EXPECT_GE(shown.device_rssi(), previous);
        previous = shown.device_rssi();
    }
    EXPECT_EQ(t.get_blue().front().device_rssi(), -99);
}

TEST_F(TableTest, AnEditedAddressIsDroppedAndTheDeviceAppendedAgain)
{
    SearchBLEBlueTable& t = make();
    const QList<BLEBlueVO> list = devices(3);
    t.set_blue(list);
    t.item(1, SearchBLEBlueTable::Address)->setText("EDITED");  // as the user's edit arrives
    const auto before = t.get_performance_stats();
    t.set_blue(list);
    const auto after = t.get_performance_stats();
    // The edited row matches no listed device and is removed, and device 1 then has no row and is
    // added. Sorting is off in this test, so the new row stays at the end.
    EXPECT_EQ(after.total_items_removed - before.total_items_removed, 1);
    EXPECT_EQ(after.total_items_added - before.total_items_added, 1);
    EXPECT_EQ(t.rowCount(), 3);
    EXPECT_FALSE(column(t, SearchBLEBlueTable::Address).contains("EDITED"));
    EXPECT_EQ(column(t, SearchBLEBlueTable::Address).last(), list[1].device_address());
}

TEST_F(TableTest, TwoDevicesSharingAnAddressKeepTheirOwnRows)
{
    SearchBLEBlueTable& t = make();
    // The first two devices differ only in peer and RSSI, so rows must be matched by address and
    // peer together. By address alone, the change from -70 to -30 could reach the wrong row.
    QList<BLEBlueVO> list{device(1, -50, "0x0"), device(1, -70, "0x1"), device(2, -60)};
    t.set_blue(list);
    list[1] = device(1, -30, "0x1");
    t.set_blue(list);
    EXPECT_EQ(t.get_performance_stats().total_items_updated, 1);
    EXPECT_EQ(column(t, SearchBLEBlueTable::IdPeer), (QStringList{"0x0", "0x1", "0x0"}));
    EXPECT_EQ(column(t, SearchBLEBlueTable::Rssi), (QStringList{"-50", "-30", "-60"}));
}

TEST_F(TableTest, RssiSortsAsANumber)
{
    SearchBLEBlueTable& t = make();
    t.setSortingEnabled(true);
    // Compared as text, "-5" would come between "-100" and "-50"; the ascending order below holds
    // only for numbers.
    t.set_blue({device(1, -5), device(2, -100), device(3, -50)});
    t.sortByColumn(SearchBLEBlueTable::Rssi, Qt::AscendingOrder);
    EXPECT_EQ(column(t, SearchBLEBlueTable::Rssi), (QStringList{"-100", "-50", "-5"}));
    t.sortByColumn(SearchBLEBlueTable::Rssi, Qt::DescendingOrder);
    EXPECT_EQ(column(t, SearchBLEBlueTable::Rssi), (QStringList{"-5", "-50", "-100"}));
}

TEST_F(TableTest, ThePlaceholderRowGivesATypedDeviceWithRssiZero)
{
    SearchBLEBlueTable& t = make();
    // With no row selected there is no device, and the connect type is -1.
    EXPECT_EQ(t.current_selected(), std::nullopt);
    EXPECT_EQ(t.current_connect_type(), -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.rowCount() == 1; }, 5000));  // shown 500 ms after construction
    EXPECT_EQ(t.item(0, SearchBLEBlueTable::Address)->text(), "Enter Address");
    EXPECT_TRUE(t.item(0, SearchBLEBlueTable::Address)->flags() & Qt::ItemIsEditable);
    t.selectRow(0);
    EXPECT_EQ(t.current_selected(), std::nullopt) << "no Type cell yet";
    t.item(0, SearchBLEBlueTable::Address)->setText("C01122334455");
    // The table takes ownership of the new item. The placeholder row has no Type cell of its own,
    // so the test supplies one.
    t.setItem(0, SearchBLEBlueTable::Type, new QTableWidgetItem("0x1"));
    t.selectRow(0);
    const std::optional<BLEBlueVO> typed = t.current_selected();
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->device_address(), "C01122334455");
    // The cells that the row lacks give defaults, RSSI 0 and empty texts, and do not make the
    // device invalid.
    EXPECT_EQ(typed->device_rssi(), 0);
    EXPECT_EQ(typed->device_name(), "");
    EXPECT_EQ(typed->addr_id_peer(), "");
    EXPECT_EQ(t.current_connect_type(), 1);

    LogCapture log;
    // "abc" has only hex digits but no 0x prefix, and it is not accepted as a number. The result
    // is -1, with exactly one error in the log.
    t.item(0, SearchBLEBlueTable::Type)->setText("abc");
    EXPECT_EQ(t.current_connect_type(), -1);
    const QStringList errors = log.matching("获取当前连接类型时出错: ");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("ERROR"));
}

TEST_F(TableTest, StatisticsLineEveryHundredthUpdate)
{
    SearchBLEBlueTable& t = make();
    LogCapture log;
    for (int i = 0; i < 100; ++i) {
        // The RSSI alternates between -40 and -41, so each call after the first changes the one
        // row.
        t.set_blue({device(1, -40 - i % 2)});
    }
    const QStringList lines = log.matching("SearchBLEBlueTable性能统计 - 更新次数: 100, 平均耗时: ");
    ASSERT_EQ(lines.size(), 1);
    // The first call fills the new table by a full rebuild, and the other 99 are differential with
    // one updated item each. The device placed by the rebuild is not counted as added, so that
    // total stays 0.
    EXPECT_TRUE(lines[0].contains(", 差异化更新: 99, 全量重建: 1, 更新项目: 99, 新增项目: 0, 删除项目: 0"))
        << lines[0].toStdString();
    // The average, longest and shortest times vary from run to run, so only their form is checked:
    // milliseconds with two decimals.
    EXPECT_TRUE(QRegularExpression("平均耗时: \\d+\\.\\d\\dms, 最大耗时: \\d+\\.\\d\\dms, 最小耗时: \\d+\\.\\d\\dms")
                    .match(lines[0])
                    .hasMatch());
    EXPECT_GT(t.get_performance_stats().average_update_time_ms, 0.0);
}

// ------------------------------------------------------------ widths

TEST_F(TableTest, WidthsStayWithinTheirLimitsAndAreSaved)
{
    SearchBLEBlueTable& t = make();
    // Before the saved widths are loaded, a resize is not saved, so the checks of the file below
    // need this wait.
    ASSERT_TRUE(wait_until_saving(t));
    // Address may not go below 140 px. The limited width is what gets saved, under the column's
    // number, not the 100 px asked for.
    t.horizontalHeader()->resizeSection(SearchBLEBlueTable::Address, 100);
    EXPECT_EQ(t.columnWidth(SearchBLEBlueTable::Address), 140);
    EXPECT_TRUE(read_settings().contains("\"0\": 140")) << read_settings().toStdString();
    // Rssi has an upper limit of 100 px.
    t.horizontalHeader()->resizeSection(SearchBLEBlueTable::Rssi, 500);
    EXPECT_EQ(t.columnWidth(SearchBLEBlueTable::Rssi), 100);
    EXPECT_TRUE(read_settings().startsWith("{\n  \"SearchBLEBlueTable_ColumnWidths\": {\n    \""));

    t.reset_column_widths();
    EXPECT_EQ(t.columnWidth(SearchBLEBlueTable::Address), 180);
    // A reset saves an empty object, not the default widths, so the file then holds no width for
    // any column.
    EXPECT_EQ(read_settings(), "{\n  \"SearchBLEBlueTable_ColumnWidths\": {}\n}");
}

TEST_F(TableTest, SavedWidthsLoadWithinTheLimits)
{
    // Name's 500 is cut to its limit of 300. The entry "7" must not keep the valid ones from
    // loading.
    write_settings(R"({"SearchBLEBlueTable_ColumnWidths": {"2": 500, "7": 90, "1": 70}})");
    SearchBLEBlueTable& t = make();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.columnWidth(SearchBLEBlueTable::Name) == 300; }, 5000));
    EXPECT_EQ(t.columnWidth(SearchBLEBlueTable::Rssi), 70);
}

TEST_F(TableTest, ANeighbourMovedByMoreThanFivePixelsIsSetBack)
{
    write_settings(R"({"SearchBLEBlueTable_ColumnWidths": {"0": 200, "1": 80}})");
    SearchBLEBlueTable& t = make();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.columnWidth(SearchBLEBlueTable::Address) == 200; }, 5000));
    ASSERT_TRUE(wait_until_saving(t));
    {
        // Moved without the handler seeing it, as a cascading resize would.
        QSignalBlocker quiet(t.horizontalHeader());
        // Address is now 30 px off its saved 200 and Rssi 4 px off its saved 80. The handler knows
        // of neither until the next resize.
        t.horizontalHeader()->resizeSection(SearchBLEBlueTable::Address, 230);
        t.horizontalHeader()->resizeSection(SearchBLEBlueTable::Rssi, 84);
    }
    // This resize reaches the handler, which then compares the other columns with their remembered
    // widths.
    t.horizontalHeader()->resizeSection(SearchBLEBlueTable::Name, 220);
    EXPECT_EQ(t.columnWidth(SearchBLEBlueTable::Address), 200);
    EXPECT_EQ(t.columnWidth(SearchBLEBlueTable::Rssi), 84) << "within 5 pixels stays";
    EXPECT_EQ(t.columnWidth(SearchBLEBlueTable::Name), 220);
}

TEST_F(TableTest, AnotherTablesKeyIsKept)
{
    // The foreign key holds a nested array and a non-ASCII letter, to show that both come through
    // a load and a save unchanged.
    write_settings("{\"OtherTable\": {\"a\": [1, \"é\"]}, \"SearchBLEBlueTable_ColumnWidths\": {}}");
    SearchBLEBlueTable& t = make();
    ASSERT_TRUE(wait_until_saving(t));
    const QByteArray saved = read_settings();
    // The table's own key is rewritten while the other stays first, in the two-space layout, with
    // the letter as plain UTF-8 and not as an escape.
    EXPECT_TRUE(saved.startsWith("{\n  \"OtherTable\": {\n    \"a\": [\n      1,\n      \"é\"\n    ]\n  },\n"))
        << saved.toStdString();
    // Matches both 150 and 151, as wait_until_saving() may end on either.
    EXPECT_TRUE(saved.contains("\"2\": 15")) << saved.toStdString();
}

TEST_F(TableTest, AMalformedFileIsLeftAsItIs)
{
    write_settings("{not json");
    LogCapture log;
    SearchBLEBlueTable& t = make();
    // The load runs on a timer after construction, so its failure message has to be awaited before
    // the resize.
    ASSERT_TRUE(log.wait_for("加载列宽设置失败: "));
    // A save has to read the file first to keep other tables' keys. As that fails, nothing is
    // written and the user's text stays.
    t.horizontalHeader()->resizeSection(SearchBLEBlueTable::Name, 200);
    EXPECT_TRUE(log.contains("保存列宽设置失败: "));
    EXPECT_EQ(read_settings(), "{not json");
}

TEST_F(TableTest, TheFileSurvivesStartUpUnchanged)
{
    const QByteArray saved = "{\n  \"SearchBLEBlueTable_ColumnWidths\": {\n    \"0\": 200,\n    \"1\": 90,\n"
                             "    \"2\": 250,\n    \"3\": 70\n  }\n}";
    write_settings(saved);
    SearchBLEBlueTable& t = make();
    // These settings change section widths before the saved ones are loaded. If those changes were
    // saved, the defaults would replace the user's widths at every start.
    apply_form_settings(t);
    t.show();
    // The file gives Type 70 px, so reaching that width shows that the load has taken place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.columnWidth(SearchBLEBlueTable::Type) == 70; }, 5000));
    EXPECT_EQ(t.columnWidth(SearchBLEBlueTable::Address), 200);
    EXPECT_EQ(t.columnWidth(SearchBLEBlueTable::Rssi), 90);
    EXPECT_EQ(t.columnWidth(SearchBLEBlueTable::Name), 250);
    // Compared byte for byte, so a changed width, a missing key or another layout would show up.
    EXPECT_EQ(read_settings(), saved);
}

}  // namespace
}  // namespace tessara::test
