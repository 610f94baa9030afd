/*
 * Runs the same cases against SearchBlueTable and SearchLEBlueTable through the Driver interface,
 * which hides their different value types behind plain Device tuples. The typed tests get Classic
 * or LEAudio, which supply the driver and the points where the tables differ. cases() pairs
 * actions with the state expected after them, and each case starts with a new driver and an empty
 * table. Three views are kept apart throughout: what the cells show, which rows get() accepts as
 * devices, and what selected() makes of the chosen row.
 */
#include "components/search_blue_table/search_blue_table.h"
#include "components/search_blue_table/search_le_blue_table.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <tuple>

using tessara::BlueVO;
using tessara::LEBlueVO;
using tessara::SearchBlueTable;
using tessara::SearchLEBlueTable;

namespace {

/// address, RSSI, name, class or advertising SID
using Device = std::tuple<QString, int, QString, QString>;
/// A cell's text, or "∅" for a cell without an item.
using Cells = QList<QStringList>;
// Keeps a cell without an item apart from one whose item has an empty text; the cases below
// contain both.
const QString none = QStringLiteral("∅");

/// One table class behind the calls the cases make.
class Driver {
public:
    virtual ~Driver() = default;
    virtual QTableWidget& table() = 0;
    virtual void set(const QList<Device>& devices) = 0;
    virtual void clear() = 0;
    virtual QList<Device> get() = 0;
    virtual std::optional<Device> selected() = 0;

    /// Commits `text` into a cell as the cell editor does.
    void type(int row, int column, const QString& text)
    {
        // Going through the model skips the editable flag, so this also writes cells that a user
        // cannot edit. Where a cell has no item yet, as in the placeholder row, the model creates
        // one.
        table().model()->setData(table().model()->index(row, column), text);
    }
    void select(int row) { table().selectRow(row); }
    /// Shows the table as a window of this size, exposed.
    bool show(int width, int height)
    {
        table().resize(width, height);
        table().show();
        return QTest::qWaitForWindowExposed(&table());
    }
    // What the table shows, whether or not it makes a device: after clear() this gives one row
    // while get() gives none.
    Cells cells()
    {
        Cells rows;
        for (int r = 0; r < table().rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < 4; ++c) row << (table().item(r, c) ? table().item(r, c)->text() : none);
            rows << row;
        }
        return rows;
    }
    // Asked of the model and not of header items, because QTableWidget's model answers row + 1
    // where no header item was set.
    QStringList row_numbers()
    {
        QStringList numbers;
        for (int r = 0; r < table().rowCount(); ++r) {
            numbers << table().model()->headerData(r, Qt::Vertical).toString();
        }
        return numbers;
    }
};

// Owns its table and converts both ways between the table's value type and Device. Both value
// types must take address, RSSI, name and the fourth text in that order, as set() builds them.
template <typename Table, typename VO>
class DriverOf : public Driver {
public:
    static Device tuple_of(const VO& vo)
    {
        // The branch not taken is discarded at compile time, so each value type needs only its own
        // accessor for the fourth text.
        if constexpr (std::is_same_v<VO, BlueVO>) {
            return {vo.device_address(), vo.rssi(), vo.blue_name(), vo.class_name()};
        } else {
            return {vo.device_address(), vo.rssi(), vo.blue_name(), vo.adv_sid()};
        }
    }
    QTableWidget& table() override { return table_; }
    void set(const QList<Device>& devices) override
    {
        QList<VO> vos;
        for (const auto& [address, rssi, name, fourth] : devices) vos << VO(address, rssi, name, fourth);
        table_.set_blue(vos);
    }
    void clear() override { table_.clear_blue(); }
    QList<Device> get() override
    {
        QList<Device> devices;
        for (const VO& vo : table_.get_blue()) devices << tuple_of(vo);
        return devices;
    }
    std::optional<Device> selected() override
    {
        const std::optional<VO> vo = table_.current_selected();
        return vo ? std::optional<Device>(tuple_of(*vo)) : std::nullopt;
    }
    Table table_;
};

struct Classic {
    using Impl = DriverOf<SearchBlueTable, BlueVO>;
    static constexpr const char* fourth_header = "Class";
    // True means that a selected row gives a device even where cells have no item; those count as
    // RSSI 0 or an empty text. False means that such a row gives no selection. An RSSI text that
    // is no number gives none in either table.
    static constexpr bool lenient_selection = true;
};
struct LEAudio {
    using Impl = DriverOf<SearchLEBlueTable, LEBlueVO>;
    static constexpr const char* fourth_header = "AVD SID";
    static constexpr bool lenient_selection = false;
};

const QList<Device> three{{"00BB435B577D", -65, "1MORE HQ31", "240404"},
                          {"1C52166B436E", -1, "QCY-QY19", "0xf"},
                          {"A1B2C3D4E5F6", -80, "Alpha", "200400"}};
// The names are in neither rising nor falling order, so a table that sorted itself would be
// noticed. There is one device more than in `three`, so replacing that list also has to add a row.
const QList<Device> four{{"FFEEDDCCBBAA", -50, "Zulu", "1"},
                         {"112233445566", -60, "Bravo", "2"},
                         {"665544332211", -70, "Yankee", "3"},
                         {"0A0B0C0D0E0F", -90, "Alpha", "4"}};

// The columns are not in the order of a Device: the name comes first on screen, the address first
// in the tuple. {"A1B2C3D4E5F6", -80, "Alpha", "200400"} shows as Alpha, A1B2C3D4E5F6, -80,
// 200400.
Cells cells_of(const QList<Device>& devices)
{
    Cells rows;
    for (const auto& [address, rssi, name, fourth] : devices)
        rows << QStringList{name, address, QString::number(rssi), fourth};
    return rows;
}

// `act` runs on a new driver, then the remaining fields are compared. The two selections differ
// only in the cases where the selected row has cells without an item.
struct Case {
    const char* what;
    std::function<void(Driver&)> act;
    Cells cells;
    QList<Device> got;
    std::optional<Device> lenient_selected;  ///< classic table
    std::optional<Device> strict_selected;   ///< LE table
};

const QString placeholder = QStringLiteral("Enter Address");

QList<Case> cases()
{
    const Device typed_full{"00BB435B577D", -70, "Typed", "7"};
    return {
        {"three devices in list order, RSSI -1 shown as -1", [](Driver& d) { d.set(three); }, cells_of(three), three,
         std::nullopt, std::nullopt},
        {"the selected row's device",
         [](Driver& d) {
             d.set(three);
             d.select(1);
         },
         cells_of(three), three, three[1], three[1]},
        {"four devices replace three and drop the selection",
         [](Driver& d) {
             d.set(three);
             // Row 2 exists in the new list too, so the selection is lost through the refill and
             // not because its row disappeared.
             d.select(2);
             d.set(four);
         },
         cells_of(four), four, std::nullopt, std::nullopt},
        {"an empty list changes nothing",
         [](Driver& d) {
             d.set(three);
             d.select(0);
             // An empty list is not a request to clear: rows and selection both stay. Emptying is
             // left to clear(), which puts the placeholder row in their place.
             d.set({});
         },
         cells_of(three), three, three[0], three[0]},
        {"the placeholder row",
         [](Driver& d) { d.clear(); },
         Cells{{none, placeholder, none, none}},
         {},
         std::nullopt,
         std::nullopt},
        {"the placeholder row selected",
         [](Driver& d) {
             // The row left by clear() has an item in the address column only. get() therefore
             // skips it, while the classic table still returns the placeholder text as the
             // selected address.
             d.clear();
             d.select(0);
         },
         Cells{{none, placeholder, none, none}},
         {},
         Device{placeholder, 0, "", ""},
         std::nullopt},
        {"an address typed into the placeholder",
         [](Driver& d) {
             d.clear();
             // A typed address alone does not make the row a device for get(), since the other
             // three cells still have no item.
             d.type(0, 1, "00BB435B577D");
             d.select(0);
         },
         Cells{{none, "00BB435B577D", none, none}},
         {},
         Device{"00BB435B577D", 0, "", ""},
         std::nullopt},
        {"every cell of the placeholder typed, RSSI with blanks",
         [](Driver& d) {
             d.clear();
             d.type(0, 0, "Typed");
             d.type(0, 1, "00BB435B577D");
             // The blanks stay in the cell but do not disturb the parsing: the device expected
             // below has RSSI -70.
             d.type(0, 2, " -70 ");
             d.type(0, 3, "7");
             d.select(0);
         },
         Cells{{"Typed", "00BB435B577D", " -70 ", "7"}},
         {typed_full},
         typed_full,
         typed_full},
        {"an RSSI that is no number drops the row",
         [](Driver& d) {
             d.clear();
             d.type(0, 0, "Typed");
             // With the placeholder's address, all four cells have items now, so the failed number
             // alone drops the row, from the classic table's selection as well.
             d.type(0, 2, "strong");
             d.type(0, 3, "7");
             d.select(0);
         },
         Cells{{"Typed", placeholder, "strong", "7"}},
         {},
         std::nullopt,
         std::nullopt},
        {"an RSSI past the int range saturates; a plus sign is allowed",
         [](Driver& d) {
             d.set(three);
             d.type(0, 2, "99999999999");  // programmatic: the cell is not user-editable
             // Numbers out of range are kept and clamped, unlike texts that are no number:
             // 99999999999 is above 2147483647 and reads as INT_MAX, its negative as INT_MIN. The
             // cells go on showing what was typed.
             d.type(1, 2, "-99999999999");
             d.type(2, 2, "+12");
         },
         Cells{{"1MORE HQ31", "00BB435B577D", "99999999999", "240404"},
               {"QCY-QY19", "1C52166B436E", "-99999999999", "0xf"},
               {"Alpha", "A1B2C3D4E5F6", "+12", "200400"}},
         {Device{"00BB435B577D", INT_MAX, "1MORE HQ31", "240404"}, Device{"1C52166B436E", INT_MIN, "QCY-QY19", "0xf"},
          Device{"A1B2C3D4E5F6", 12, "Alpha", "200400"}},
         std::nullopt,
         std::nullopt},
        {"RSSI texts that do not parse",
         [](Driver& d) {
             d.set(three);
             d.type(0, 2, "");
             // Blanks are accepted around a number but not between the sign and the digits. Each
             // of the three texts here drops its own row from get(), which leaves no device at
             // all.
             d.type(1, 2, "- 5");
             d.type(2, 2, "-");
         },
         Cells{{"1MORE HQ31", "00BB435B577D", "", "240404"},
               {"QCY-QY19", "1C52166B436E", "- 5", "0xf"},
               {"Alpha", "A1B2C3D4E5F6", "-", "200400"}},
         {},
         std::nullopt,
         std::nullopt},
    };
}

// Each test body below is compiled and run once per type in Kinds. A further table needs a struct
// with Impl, fourth_header and lenient_selection, and a place in that list.
template <typename Kind>
class SearchTable : public ::testing::Test {};
using Kinds = ::testing::Types<Classic, LEAudio>;
TYPED_TEST_SUITE(SearchTable, Kinds);

}  // namespace

TYPED_TEST(SearchTable, Cases)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        typename TypeParam::Impl driver;
        c.act(driver);
        EXPECT_EQ(driver.cells(), c.cells);
        EXPECT_EQ(driver.get(), c.got);
        EXPECT_EQ(driver.selected(), TypeParam::lenient_selection ? c.lenient_selected : c.strict_selected);
        // The numbers have to run from 1 to the row count after every action, the placeholder row
        // included.
        QStringList numbers;
        for (int i = 1; i <= c.cells.size(); ++i) numbers << QString::number(i);
        EXPECT_EQ(driver.row_numbers(), numbers);
    }
}

TYPED_TEST(SearchTable, SettingsHeadersAndEditableCells)
{
    typename TypeParam::Impl driver;
    QTableWidget& table = driver.table();
    // Read before the first fill, so headers and settings have to come from the table's
    // construction, while there are no rows.
    QStringList headers;
    for (int c = 0; c < table.columnCount(); ++c) headers << table.horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"Device Name", "Address", "RSSI", TypeParam::fourth_header}));
    EXPECT_TRUE(table.wordWrap());
    EXPECT_FALSE(table.isSortingEnabled());
    EXPECT_EQ(table.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(table.editTriggers(), QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(table.horizontalHeader()->sectionResizeMode(c), QHeaderView::Stretch);
    EXPECT_EQ(table.rowCount(), 0);

    driver.set(three);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(table.item(0, c)->flags().testFlag(Qt::ItemIsEditable), c == 1) << c;
    }
    // Editability is a flag of the item, and clear() leaves a different row, so the address cell
    // is checked again.
    driver.clear();
    EXPECT_TRUE(table.item(0, 1)->flags().testFlag(Qt::ItemIsEditable));
}

TYPED_TEST(SearchTable, FillingEmitsNoSignalsAndNeverSorts)
{
    typename TypeParam::Impl driver;
    QSignalSpy changed(&driver.table(), &QTableWidget::itemChanged);
    driver.set(four);  // names not in order
    EXPECT_TRUE(changed.isEmpty());
    // A signal block left on after the fill would also keep the spy empty, and would silence later
    // edits too.
    EXPECT_FALSE(driver.table().signalsBlocked());
    EXPECT_EQ(driver.get(), four);
}

TYPED_TEST(SearchTable, TheUserEditsTheAddressCellWithTheEditKeyButNoOtherCell)
{
    typename TypeParam::Impl driver;
    QTableWidget& table = driver.table();
    ASSERT_TRUE(driver.show(600, 300));
    driver.set(three);
    // Finds the editor among the viewport's children. Only a visible one counts, because Qt may
    // delete a closed editor later.
    auto open_editor = [&table]() -> QLineEdit* {
        for (QLineEdit* e : table.viewport()->findChildren<QLineEdit*>()) {
            if (e->isVisible()) return e;
        }
        return nullptr;
    };
    // The edit key acts on the current cell, so that has to be set before each key press.
    table.setCurrentCell(0, 0);
    QTest::keyClick(table.viewport(), Qt::Key_F2);
    EXPECT_EQ(open_editor(), nullptr);  // the name is not editable
    table.setCurrentCell(0, 1);
    QTest::keyClick(table.viewport(), Qt::Key_F2);
    QLineEdit* editor = open_editor();
    ASSERT_NE(editor, nullptr);
    // Makes the typed address replace the old text instead of being added to it.
    QTest::keySequence(editor, QKeySequence::SelectAll);
    QTest::keyClicks(editor, "112233445566");
    QTest::keyClick(editor, Qt::Key_Return);  // commits through a queued call
    EXPECT_TRUE(QTest::qWaitFor([&] { return table.item(0, 1)->text() == "112233445566"; }));
    // Reads the device back as well, so the edit has to reach get() and not just the cell.
    EXPECT_EQ(std::get<0>(driver.get().at(0)), "112233445566");
}

TYPED_TEST(SearchTable, AnAddressChangeFitsTheRowHeightsAgain)
{
    typename TypeParam::Impl driver;
    QTableWidget& table = driver.table();
    // Four stretched columns share at most 300 pixels, 75 each, which is narrow enough for the
    // long text to wrap.
    ASSERT_TRUE(driver.show(300, 400));
    driver.clear();
    const int one_line = table.rowHeight(0);
    driver.type(0, 1, "a long address typed in words that wrap over lines");
    // Read with no event loop in between, so the heights must be fitted during the change itself.
    EXPECT_GT(table.rowHeight(0), one_line);
}
