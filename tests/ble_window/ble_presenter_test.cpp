// The BLE tool's presenter driving its window: construction, the close
// question, resets without a dongle, scans refused without a port, the
// connection without a selected row, the console and the quick-command files;
// a typed send and a quick command against the Zarvo simulator.

#include "ble_presenter_fixture.h"
#include "dongle_simulator.h"

#include "apis/zarvo_api.h"
#include "common/console/message.h"
#include "common/serial/qt_serial_port.h"
#include "common/serial/serial_manager.h"
#include "common/serial/serial_pipeline.h"
#include "common/serial/serial_port_list.h"
#include "components/search_blue_table/search_ble_blue_table.h"
#include "dialog/add_character_dialog.h"
#include "dialog/add_service_dialog.h"
#include "dialog/component/add_character_list_widget.h"
#include "dialog/component/client_broadcast_listwidget.h"
#include "dialog/component/server_broadcast_listwidget.h"
#include "dialog/init_adv_dialog.h"
#include "models/ble_model.h"
#include "models/ble_scan/ble_device_storage.h"
#include "models/quick_command_file.h"
#include "presenters/ble_presenter.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "utils/singleton.h"
#include "views/ble_view.h"
#include "widgets/cmd_btn_table.h"
#include "widgets/display_mode_button.h"
#include "widgets/toggle_button.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include "qtry_gtest.h"
#include <gtest/gtest.h>

namespace tessara::test {
namespace {

namespace modal = tessara::testing::modal;

/// A Zarvo port thread of the test's own over the real serial ports, whose
/// replies end after `quiet` seconds of silence (one at the real timing).
struct OwnPipeline {
    // The options start from the Zarvo defaults and only the two timings are replaced, so a test
    // runs against the normal settings in everything else. The manager is built first because the
    // pipeline is constructed on a reference to it.
    explicit OwnPipeline(double quiet = 0.2, double reconnect_pause = 2.0)
    {
        SerialManagerOptions options = SerialManagerOptions::zarvo();
        options.response_wait_time = quiet;
        options.reconnect_pause = reconnect_pause;
        manager = std::make_unique<ZarvoSerialManager>(QtSerialPort::factory(), PipelineClock::steady(), options);
        pipeline = std::make_unique<SerialPipeline>(*manager);
    }
    // The order matters: the manager is stopped while both objects still exist, then the pipeline
    // goes, since it was built on the manager, and the manager goes last.
    ~OwnPipeline()
    {
        manager->stop();
        pipeline.reset();
        manager.reset();
    }
    // Declared before the pipeline, so that member destruction, which runs in reverse order, also
    // removes the pipeline before the manager it refers to.
    std::unique_ptr<ZarvoSerialManager> manager;
    std::unique_ptr<SerialPipeline> pipeline;
};

// Tests without a dongle call make() directly; tests with one go through make_connected(), which
// supplies the pipeline and opens the port by way of the window's own combo box.
class PresenterTest : public PresenterRoot {
protected:
    // The base tear-down runs while the pipeline handed to make() still exists. Resetting `quiet`
    // first would leave whatever the fixture still has to take down with a dangling raw pointer.
    void TearDown() override
    {
        PresenterRoot::TearDown();
        quiet.reset();
    }
    /// A presenter over a pipeline of the test's own (by default with the
    /// shortened quiet time), its port open on `dongle`.
    void make_connected(sim::DongleSimulator& dongle, double quiet_time = 0.2, double reconnect_pause = 2.0)
    {
        // The fixture keeps ownership of the pipeline; make() gets only the raw pointer, so
        // `quiet` has to be filled before the call and must outlive the presenter.
        quiet = std::make_unique<OwnPipeline>(quiet_time, reconnect_pause);
        make(quiet->pipeline.get());
        QComboBox* box = presenter->view()->get_sn_select_cb();
        // The shown text is the port path, an "@" and a version, while the item data is the bare
        // path. Entry 0 is "unconnected", so the added entry has index 1.
        box->addItem(dongle.port_path() + "@V2.0.1", dongle.port_path());
        box->setCurrentIndex(1);
        // The change of index opens the port within the call, which is why the check follows at
        // once, without a wait.
        ASSERT_TRUE(presenter->model()->get_api() && presenter->model()->get_api()->is_open());
    }

    // Stays null in tests that call make() alone; the reset in TearDown() does nothing then.
    std::unique_ptr<OwnPipeline> quiet;
};

TEST_F(PresenterTest, StartsWithTheDefaultCommandsAndTheStartLine)
{
    make();
    BLEView* v = presenter->view();
    EXPECT_TRUE(is_current_command_file(cmd_file));
    EXPECT_EQ(v->get_quick_cmd_current_json_file_lb()->text(), "zarvo_command.json");
    EXPECT_EQ(v->get_quick_cmd_table()->dumps(), QuickCommandFile::read(cmd_file));
    EXPECT_GT(v->get_quick_cmd_table()->rowCount(), 0);
    EXPECT_TRUE(console().contains("System Start, Waiting for command"));
    // The one entry is "unconnected", and the one table row below is the "Enter Address" row. That
    // is why the later tests read a count of 1 as an empty list and an empty table.
    EXPECT_EQ(v->get_sn_select_cb()->count(), 1);
    ASSERT_EQ(v->get_search_blue_table()->rowCount(), 1);
    EXPECT_EQ(v->get_search_blue_table()->item(0, 0)->text(), "Enter Address");
}

TEST_F(PresenterTest, AMissingOrMalformedDefaultFileStopsTheStart)
{
    // The first content is valid JSON of the wrong shape, a number where the command list belongs;
    // the second does not parse at all. Both must come out of make() as an exception.
    for (const QByteArray& content : {QByteArray("[{\"CMD List\": 3}]"), QByteArray("not json")}) {
        QFile file(cmd_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing flushes the buffered bytes, so make() reads the full content from disk.
        file.close();
        EXPECT_THROW(make(), std::exception) << content.toStdString();
    }
    // The third case is no file at all, which must throw just like unreadable content.
    QFile::remove(cmd_file);
    EXPECT_THROW(make(), std::exception);
}

TEST_F(PresenterTest, TheCloseQuestionDecides)
{
    make();
    BLEView* v = presenter->view();
    v->show();
    QSignalSpy stops(presenter->model(), &BLEModel::stop_search_signal);
    // The answer is armed before close(), because the question is put and answered inside that
    // call: the checks after it already see the result. No keeps the window open and sends no stop
    // request.
    modal_helper.arm(modal::press(QMessageBox::No));
    v->close();
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(stops.count(), 0);
    ASSERT_EQ(modal_helper.seen().size(), 1);
    EXPECT_EQ(modal_helper.seen().at(0).text,
              "Exiting the program will automatically reset Bluetooth and its status. Do you want to continue?");
    // With Yes the window closes and one stop request goes out, even though no port was ever
    // chosen in this test.
    modal_helper.arm(modal::press(QMessageBox::Yes));
    v->close();
    EXPECT_FALSE(v->isVisible());
    EXPECT_EQ(stops.count(), 1);
}

TEST_F(PresenterTest, WithoutAPortResetSearchAndConnectRefuse)
{
    make();
    BLEView* v = presenter->view();
    QSignalSpy stops(presenter->model(), &BLEModel::stop_search_signal);
    // The helper's list of seen boxes grows over the whole test, so this box is entry 0 and the
    // one of the search below is entry 1. The reset is refused before it emits any stop request.
    modal_helper.arm(modal::press(QMessageBox::Ok));
    QTest::mouseClick(v->get_reset_connect_blue_btn(), Qt::LeftButton);
    ASSERT_EQ(modal_helper.seen().size(), 1);
    EXPECT_EQ(modal_helper.seen().at(0).text, "Please select a COM port first.");
    EXPECT_EQ(stops.count(), 0);

    modal_helper.arm(modal::press(QMessageBox::Ok));
    QTest::mouseClick(v->get_search_blue_btn(), Qt::LeftButton);
    ASSERT_EQ(modal_helper.seen().size(), 2);
    EXPECT_EQ(modal_helper.seen().at(1).text, "Please select a COM port first.");
    EXPECT_FALSE(v->get_search_blue_btn()->isChecked());
    EXPECT_EQ(v->get_search_blue_btn()->text(), "Search");
    EXPECT_EQ(stops.count(), 1) << "unchecking asks the scan to stop";

    // No answer is armed for this click: with neither a port nor a selected row the button just
    // falls back to unchecked and its text to "Connect".
    QTest::mouseClick(v->get_connect_blue_btn(), Qt::LeftButton);
    EXPECT_FALSE(v->get_connect_blue_btn()->isChecked());
    EXPECT_EQ(v->get_connect_blue_btn()->text(), "Connect");
}

TEST_F(PresenterTest, ConsoleSkipsScanLinesAndClears)
{
    make();
    BLEView* v = presenter->view();
    auto& bus = NormalBLEWidgetSignalBus::instance();
    // Two lines enter the log side by side, a scan report and an ordinary reply. Only the reply
    // may show, in this view and after each redraw below.
    emit bus.receive_msg_signal("Advertising Report: Device Address: 24b2315e0001", DisplayModeEnum::Codes);
    emit bus.receive_msg_signal("Update PHY OK", DisplayModeEnum::Codes);
    emit bus.send_msg_signal("   ", DisplayModeEnum::Normal);
    EXPECT_FALSE(console().contains("Advertising Report"));
    EXPECT_TRUE(console().contains("Update PHY OK"));
    // Taken before the switch to hex, to prove that the redraw turns each shown line into its hex
    // form without adding or dropping one. The plain text is gone, yet the number of blocks is the
    // same.
    const int lines_before = v->get_interaction_textedit()->document()->blockCount();
    v->get_interaction_textedit_hex_cb()->setChecked(true);
    EXPECT_FALSE(console().contains("Advertising Report"));
    EXPECT_FALSE(console().contains("Update PHY OK"));
    EXPECT_EQ(v->get_interaction_textedit()->document()->blockCount(), lines_before);
    // The readable text returns, so the redraw works from the stored messages and not from what
    // the console showed last.
    v->get_interaction_textedit_hex_cb()->setChecked(false);
    EXPECT_TRUE(console().contains("Update PHY OK"));
    v->get_interaction_wrap_cb()->setChecked(true);
    EXPECT_EQ(v->get_interaction_textedit()->lineWrapMode(), QTextEdit::WidgetWidth);
    QTest::mouseClick(v->get_interaction_textedit_clear_btn(), Qt::LeftButton);
    EXPECT_TRUE(console().isEmpty());
    // Clear has to empty the message log as well as the text field; otherwise the next full redraw
    // would bring the old lines back.
    EXPECT_FALSE(singleton<Message>().lastest_msg().has_value());
}

// Over a day of lines the console shows what the log holds, the newest 100,
// as a full refresh does; also after "Clear".
TEST_F(PresenterTest, TheConsoleKeepsTheNewestHundredLines)
{
    make();
    QTextEdit* view_console = presenter->view()->get_interaction_textedit();
    // The second round starts from a cleared console. Each line carries its round number, so a
    // line left over from round 0 cannot satisfy the checks of round 1.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int i = 1; i <= 250; ++i) {
            emit NormalBLEWidgetSignalBus::instance().system_msg_signal(
                QStringLiteral("line %1 of %2").arg(i).arg(round));
        }
        // The console may catch up with the log only once events are processed, so the test waits
        // for the last line before it counts.
        QTRY_VERIFY(console().contains(QStringLiteral("line 250 of %1").arg(round)));
        EXPECT_EQ(view_console->document()->blockCount(), 100);
        // Of 250 lines the newest 100 remain, so the first one shown is 250 - 100 + 1 = 151.
        EXPECT_TRUE(view_console->document()->firstBlock().text().contains(QStringLiteral("line 151 of %1").arg(round)))
            << view_console->document()->firstBlock().text().toStdString();
        QTest::mouseClick(presenter->view()->get_interaction_textedit_clear_btn(), Qt::LeftButton);
        EXPECT_TRUE(console().isEmpty());
    }
}

TEST_F(PresenterTest, QuickCommandFilesOpenSaveAndSaveAs)
{
    make();
    BLEView* v = presenter->view();
    const QString good = root.filePath("mine.json");
    QuickCommandFile::write(good, {{">SD:Reset\r\n", "Reset", false, true}});
    const QString bad = root.filePath("bad.json");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[{\"CMD List\": 1}]");
    file.close();

    const QList<QuickCommandRecord> before = v->get_quick_cmd_table()->dumps();
    // Two answers are queued in the order the boxes appear: the file choice first, then the error
    // message. The error is therefore entry 1 of the seen boxes.
    modal_helper.arm(modal::choose_file(bad)).arm(modal::press(QMessageBox::Ok));
    QTest::mouseClick(v->get_quick_cmd_open_btn(), Qt::LeftButton);
    ASSERT_EQ(modal_helper.seen().size(), 2);
    EXPECT_TRUE(modal_helper.seen().at(1).text.startsWith("Failed to load JSON file: "));
    // A file that fails to load must change nothing: the table keeps its rows and the default file
    // stays current, so a later Save cannot land in the bad file.
    EXPECT_EQ(v->get_quick_cmd_table()->dumps(), before);
    EXPECT_TRUE(is_current_command_file(cmd_file));

    modal_helper.arm(modal::choose_file(good));
    QTest::mouseClick(v->get_quick_cmd_open_btn(), Qt::LeftButton);
    EXPECT_TRUE(is_current_command_file(good));
    EXPECT_EQ(v->get_quick_cmd_current_json_file_lb()->text(), "mine.json");
    EXPECT_EQ(v->get_quick_cmd_table()->rowCount(), 1);

    v->get_quick_cmd_table()->append_row("Scan", ">SD:Scan_Start\r\n");
    // Boxes are counted relative to the number seen so far, which keeps this step independent of
    // how many came up earlier in the test.
    const qsizetype before_save = modal_helper.seen().size();
    modal_helper.arm(modal::press(QMessageBox::Ok));
    QTest::mouseClick(v->get_quick_cmd_save_btn(), Qt::LeftButton);
    ASSERT_EQ(modal_helper.seen().size(), before_save + 1);
    EXPECT_EQ(modal_helper.seen().at(before_save).title, "Success");
    EXPECT_EQ(modal_helper.seen().at(before_save).text, "Quick commands saved successfully.");
    EXPECT_EQ(QuickCommandFile::read(good), v->get_quick_cmd_table()->dumps());

    // Save as to a new file: written and made current.
    const QString other = root.filePath("other.json");
    // Only the file choice is armed, since a name not yet in use leads to no overwrite question.
    modal_helper.arm(modal::choose_file(other));
    QTest::mouseClick(v->get_quick_cmd_save_as_btn(), Qt::LeftButton);
    EXPECT_EQ(QuickCommandFile::read(other), v->get_quick_cmd_table()->dumps());
    EXPECT_TRUE(is_current_command_file(other));
    EXPECT_EQ(v->get_quick_cmd_current_json_file_lb()->text(), "other.json");

    // Over an existing file: one question; No leaves file and current file alone.
    v->get_quick_cmd_table()->append_row("Stop", ">SD:Scan_Stop\r\n");
    const qsizetype seen = modal_helper.seen().size();
    modal_helper.arm(modal::choose_file(good)).arm(modal::press(QMessageBox::No));
    QTest::mouseClick(v->get_quick_cmd_save_as_btn(), Qt::LeftButton);
    ASSERT_EQ(modal_helper.seen().size(), seen + 2);
    EXPECT_EQ(modal_helper.seen().at(seen + 1).title, "File Exists");
    EXPECT_EQ(modal_helper.seen().at(seen + 1).text, "File already exists, do you want to overwrite?");
    EXPECT_TRUE(is_current_command_file(other));
    // Two rows are what the earlier Save left there, "Reset" and "Scan". The table holds three by
    // now, "Stop" included, so a write despite No would show as 3.
    EXPECT_EQ(QuickCommandFile::read(good).size(), 2);
    const qsizetype before_yes = modal_helper.seen().size();
    modal_helper.arm(modal::choose_file(good)).arm(modal::press(QMessageBox::Yes));
    QTest::mouseClick(v->get_quick_cmd_save_as_btn(), Qt::LeftButton);
    EXPECT_EQ(modal_helper.seen().size(), before_yes + 2);
    EXPECT_EQ(QuickCommandFile::read(good), v->get_quick_cmd_table()->dumps());
    EXPECT_TRUE(is_current_command_file(good));
}

// The echo of a sent command comes in Codes mode; the log reads the text as
// Normal, and Normal shown as Codes drops the ">" prompt: "Send: SD:Marker".
TEST_F(PresenterTest, TypedAndQuickCommandsReachTheDongle)
{
    // The simulator gets its rules and is started before make_connected(), which opens the port
    // path it offers.
    sim::DongleSimulator dongle(sim::DongleKind::Zarvo);
    dongle.install_default_rules();
    dongle.start();
    make_connected(dongle);
    BLEView* v = presenter->view();
    QTRY_VERIFY(console().contains("Equipment Connected!"));

    // The doubled backslashes put a literal \r\n into the field, as a user would type it. The send
    // trims the outer blanks and turns the escapes into the two control characters, while the
    // field keeps its text for another send.
    v->get_interaction_lineedit()->setText("  >SD:Marker\\r\\n ");
    QTest::mouseClick(v->get_interaction_send_btn(), Qt::LeftButton);
    ASSERT_TRUE(dongle.wait_for_command(">SD:Marker\r\n", 3000));
    EXPECT_EQ(v->get_interaction_lineedit()->text(), "  >SD:Marker\\r\\n ");
    // Comparing the count with 1, and not just looking for the text, also catches a command that
    // is logged twice.
    QTRY_COMPARE(console().count("Send: SD:Marker"), 1);

    dongle.clear_received();
    v->get_send_cmd_mode_btn()->set_current_mode(DisplayModeEnum::Hex);
    v->get_interaction_lineedit()->setText("3e53443a4865780d0a");  // ">SD:Hex\r\n"
    QTest::keyClick(v->get_interaction_lineedit(), Qt::Key_Return);
    ASSERT_TRUE(dongle.wait_for_command(">SD:Hex\r\n", 3000));
    QTRY_COMPARE(console().count("Send: SD:Hex"), 1);

    // The send mode is still Hex and "zz" is no hex number, so instead of a send line the console
    // gains exactly one "System: " line, as its last one.
    v->get_interaction_lineedit()->setText("zz");
    const int lines = v->get_interaction_textedit()->document()->blockCount();
    QTest::keyClick(v->get_interaction_lineedit(), Qt::Key_Return);
    QTRY_COMPARE(v->get_interaction_textedit()->document()->blockCount(), lines + 1);
    EXPECT_TRUE(console().section('\n', -1).contains("System: ")) << console().toStdString();

    // Every row of the default file, sent as it stands (its CR LF are the
    // file's own control characters).
    CMDBtnTable* table = v->get_quick_cmd_table();
    const QList<QuickCommandRecord> rows = QuickCommandFile::read(cmd_file);
    ASSERT_EQ(table->rowCount(), rows.size());
    for (int row = 0; row < table->rowCount(); ++row) {
        // Cleared before each click, so that the first entry received afterwards belongs to this
        // row. value(0) would give an empty array, and not an assertion, if nothing had arrived.
        dongle.clear_received();
        auto* button = qobject_cast<QAbstractButton*>(table->cellWidget(row, 1));
        ASSERT_NE(button, nullptr) << row;
        button->click();
        const QByteArray bytes = rows.at(row).cmd.toUtf8();
        ASSERT_TRUE(dongle.wait_for_command(bytes, 3000)) << bytes.toStdString();
        EXPECT_EQ(dongle.received_bytes().value(0), bytes);
    }
    dongle.clear_received();
    // The signal is emitted by hand with a text that has no line end: it must arrive as it is,
    // with nothing appended.
    emit table->clicked_signal(">SD:Quick");
    ASSERT_TRUE(dongle.wait_for_command(">SD:Quick", 3000));
    EXPECT_EQ(dongle.received_bytes(), QList<QByteArray>{">SD:Quick"});
}

TEST_F(PresenterTest, ScanFillsTheTableAndANewScanOutlivesTheDelayedStop)
{
    sim::DongleSimulator dongle(sim::DongleKind::Zarvo);
    dongle.install_default_rules();
    dongle.start();
    make_connected(dongle, 1.0);  // the real timing
    BLEView* v = presenter->view();
    v->show();
    // A threshold this low lets every simulated device through, so the number of rows depends on
    // the scan alone.
    v->get_rssi_slider()->setValue(-200);

    QTest::mouseClick(v->get_search_blue_btn(), Qt::LeftButton);
    EXPECT_EQ(v->get_search_blue_btn()->text(), "Stop");
    SearchBLEBlueTable* table = v->get_search_blue_table();
    // One of the eight rows is the "Enter Address" row, so this waits for at least seven devices.
    QTRY_VERIFY_WITH_TIMEOUT(table->rowCount() >= 8, 10000);
    if (const QByteArray dir = qgetenv("TESSARA_SHOT_DIR"); !dir.isEmpty()) {
        v->grab().save(QString::fromLocal8Bit(dir) + "/ble_window_scan.png");
    }

    // Stop, then a new scan within the second: the delayed stop is dropped.
    QSignalSpy stops(presenter->model(), &BLEModel::stop_search_signal);
    QTest::mouseClick(v->get_search_blue_btn(), Qt::LeftButton);
    EXPECT_EQ(stops.count(), 1);
    // The old scan has to be over before the next click. Otherwise the wait for a running search
    // further down could be met by the old one.
    QTRY_VERIFY_WITH_TIMEOUT(!presenter->model()->is_search_running(), 10000);
    QTest::mouseClick(v->get_search_blue_btn(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(presenter->model()->is_search_running(), 10000);
    bool past_delay = false;
    // 1100 ms is just longer than the one-second delay of the stop. The wait below keeps events
    // running, so a delayed stop still pending would fire and raise the count from 1 to 2.
    QTimer::singleShot(1100, [&] { past_delay = true; });
    QTRY_VERIFY_WITH_TIMEOUT(past_delay, 5000);
    EXPECT_EQ(stops.count(), 1);
    EXPECT_TRUE(presenter->model()->is_search_running());
    EXPECT_TRUE(v->get_search_blue_btn()->isChecked());

    // Every device below the threshold: the table empties.
    v->get_rssi_slider()->setValue(0);
    EXPECT_EQ(table->rowCount(), 1);
    QTest::mouseClick(v->get_search_blue_btn(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!presenter->model()->is_search_running(), 10000);
    v->get_rssi_slider()->setValue(-200);
    EXPECT_GT(table->rowCount(), 1) << "the filter works on the stored devices after the stop";

    // Connect to a chosen row; Disconnect drops the link and clears the table.
    table->selectRow(0);
    const std::optional<BLEBlueVO> device = table->current_selected();
    ASSERT_TRUE(device);
    // Built from the table's own selection before the click, so the test fixes neither an address
    // nor a connection type. It could not be read later, as the disconnect clears the rows.
    const QByteArray expected =
        QString(">SD:Connect=%1_%2\r\n").arg(table->current_connect_type()).arg(device->device_address()).toUtf8();
    dongle.clear_received();
    QTest::mouseClick(v->get_connect_blue_btn(), Qt::LeftButton);
    EXPECT_EQ(v->get_connect_blue_btn()->text(), "Disconnect");
    ASSERT_TRUE(dongle.wait_for_command(expected, 3000)) << expected.toStdString();
    QTest::mouseClick(v->get_connect_blue_btn(), Qt::LeftButton);
    ASSERT_TRUE(dongle.wait_for_command(">SD:Connect_Cancel", 3000));
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_FALSE(v->get_connect_blue_btn()->isChecked());

    // A new scan whose devices all lie below the threshold empties the rows
    // of the previous one (the slider moved without re-filtering).
    v->get_rssi_slider()->setValue(-150);  // refills from the store
    ASSERT_GT(table->rowCount(), 1);
    {
        // With its signals blocked the slider moves to -10 unnoticed and the old rows stay, as the
        // check after the block confirms. Only the new scan can then empty the table. The blocker
        // ends with the braces, so later moves are signalled again.
        const QSignalBlocker blocker(v->get_rssi_slider());
        v->get_rssi_slider()->setValue(-10);
    }
    ASSERT_GT(table->rowCount(), 1);
    QTest::mouseClick(v->get_search_blue_btn(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 1, 10000);
    EXPECT_EQ(table->item(0, 0)->text(), "Enter Address");
    QTest::mouseClick(v->get_search_blue_btn(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!presenter->model()->is_search_running(), 10000);
    presenter->model()->get_api()->close();
    dongle.stop();
}

// The GATT client and server end to end against the simulator, at the real
// timing: discoveries, a read, advertising, a service, a characteristic and
// a value written and read back.
TEST_F(PresenterTest, GattClientAndServerAgainstTheSimulator)
{
    sim::DongleSimulator dongle(sim::DongleKind::Zarvo);
    dongle.install_default_rules();
    dongle.start();
    make_connected(dongle, 1.0);
    BLEView* v = presenter->view();
    // The window is disabled while an operation runs, so its being enabled again marks the end of
    // a step. This works only if the click has already disabled it on return. Each step needs the
    // result of the one before, hence a call after every operation.
    const auto settle = [&] { QTRY_VERIFY_WITH_TIMEOUT(v->isEnabled(), 10000); };

    v->get_client_service_refresh_btn()->click();
    settle();
    ASSERT_EQ(v->get_client_service_listwidget()->count(), 2);
    // Selecting a service is itself an operation: it fetches that service's characteristics, which
    // are there to count only after settling.
    v->get_client_service_listwidget()->setCurrentRow(0);
    settle();
    ASSERT_EQ(v->get_client_characteristic_listwidget()->count(), 2);
    v->get_client_characteristic_listwidget()->setCurrentRow(0);
    v->get_client_gattc_read_btn()->click();
    settle();
    EXPECT_EQ(v->get_client_value_le()->text(), "hello");

    v->get_advertising_tabwidget()->setCurrentIndex(1);
    v->get_init_advertising_btn()->click();
    // The click returns with the dialog still waiting for input, so the test can fill its fields
    // and apply them from outside.
    InitAdvDialog* adv = presenter->init_adv_dialog();
    adv->get_data_type_le()->setText("09");
    adv->get_data_le()->setText("Bench");
    modal_helper.arm(modal::press(QMessageBox::Ok));
    adv->get_apply_btn()->click();
    settle();
    ASSERT_EQ(modal_helper.seen().last().title, "Success");
    ASSERT_TRUE(v->get_init_advertising_btn()->isChecked());

    v->get_server_add_service_btn()->click();
    presenter->add_service_dialog()->get_service_uuid_le()->setText("0x180D");
    presenter->add_service_dialog()->get_apply_btn()->click();
    settle();
    ASSERT_EQ(v->get_server_service_listwidget()->count(), 1);
    v->get_server_service_listwidget()->setCurrentRow(0);
    v->get_server_add_characteristic_btn()->click();
    AddCharacterDialog* character = presenter->add_character_dialog();
    character->get_uuid_le()->setText("0x2A37");
    character->get_prop_listwidget()->item(1)->setCheckState(Qt::Checked);  // READ
    character->get_apply_btn()->click();
    settle();
    ASSERT_EQ(v->get_server_characteristic_listwidget()->count(), 1);
    v->get_server_characteristic_listwidget()->setCurrentRow(0);

    v->get_server_value_le()->setText("bench");
    v->get_server_gatts_write_btn()->click();
    settle();
    // Emptied so that the text checked below can only come from the read and not from what was
    // typed.
    v->get_server_value_le()->clear();
    v->get_server_gatts_read_btn()->click();
    settle();
    // The value was written as plain "bench"; the read shows the text followed by its bytes in
    // hex: b 62, e 65, n 6E, c 63, h 68.
    EXPECT_EQ(v->get_server_value_le()->text(), "bench (62656E6368)");
}

// A port the program holds itself fails its probe and is not listed; every
// refresh closes the port.
TEST_F(PresenterTest, RefreshListsTheDonglesAndClosesThePort)
{
    sim::DongleSimulator first(sim::DongleKind::Zarvo), second(sim::DongleKind::Zarvo);
    for (sim::DongleSimulator* sim : {&first, &second}) {
        sim->install_default_rules();
        sim->start();
    }
    // The simulated ports are added through a static call, outside any object of this test, so the
    // list is emptied again before the last refresh.
    SerialPortList::set_extra_ports({first.port_path(), second.port_path()});
    make_connected(first);
    BLEView* v = presenter->view();
    QComboBox* box = v->get_sn_select_cb();
    v->get_connect_blue_btn()->setChecked(true);
    // The probe announces its busy state from its worker thread: counted here
    // as the window receives it, queued.
    int busy = 0;
    // The counter object lives in the test's thread and serves as the receiver, so the lambda runs
    // here, through the event queue, and `busy` needs no lock.
    QObject counter;
    QObject::connect(&NormalBLEWidgetSignalBus::instance(), &NormalBLEWidgetSignalBus::is_running_signal, &counter,
                     [&busy](bool) { ++busy; });

    // Done once the list was refilled: its text went to "" and then to
    // "unconnected", and the window is no longer busy.
    QSignalSpy texts(box, &QComboBox::currentTextChanged);
    const auto refresh = [&] {
        // Both records are emptied before the click, so the end of an earlier refresh cannot pass
        // for this one. The expected 2 are the two busy messages of one probe.
        busy = 0;
        texts.clear();
        QTest::mouseClick(v->get_refresh_btn(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            busy == 2 && v->isEnabled() && texts.count() >= 2 && texts.last().at(0).toString() == "unconnected", 10000);
    };
    refresh();
    ASSERT_EQ(box->count(), 2) << "the open port is held by the program";
    EXPECT_EQ(box->itemText(1), second.port_path() + "@V2.0.1");
    EXPECT_EQ(box->itemData(1).toString(), second.port_path());
    EXPECT_FALSE(presenter->model()->get_api()->is_open()) << "every refresh closes the port";
    EXPECT_FALSE(v->get_connect_blue_btn()->isChecked());

    // The first refresh closed the port the program was holding, so this time both dongles answer
    // the probe: "unconnected" and two ports make 3.
    refresh();
    ASSERT_EQ(box->count(), 3);
    QStringList labels;
    for (int i = 1; i < box->count(); ++i) {
        EXPECT_EQ(box->itemText(i).section('@', 0, 0), box->itemData(i).toString());
        labels << box->itemText(i);
    }
    // The order in which the ports are found is not part of the contract, so both lists are sorted
    // before they are compared.
    labels.sort();
    QStringList expected{first.port_path() + "@V2.0.1", second.port_path() + "@V2.0.1"};
    expected.sort();
    EXPECT_EQ(labels, expected);

    // A label chosen opens the port named before the "@"; "unconnected" closes it.
    const int index = box->findData(second.port_path());
    // findData() gives -1 for a missing port, and 0 would be "unconnected", so only an index above
    // 0 is a real port.
    ASSERT_GT(index, 0);
    box->setCurrentIndex(index);
    ASSERT_TRUE(presenter->model()->get_api()->is_open());
    EXPECT_EQ(presenter->model()->get_api()->port(), second.port_path());
    box->setCurrentIndex(0);
    EXPECT_FALSE(presenter->model()->get_api()->is_open());

    // No dongle at all: only "unconnected".
    first.stop();
    second.stop();
    SerialPortList::set_extra_ports({});
    refresh();
    EXPECT_EQ(box->count(), 1);
}

// The dongle unplugged mid-scan: once the port thread's tries are done the
// window says so with the port's name and is back to "unconnected", the scan
// worker stopped; the stop commands never reach the dongle plugged in again,
// whose choice is a first connection.
TEST_F(PresenterTest, AnUnplugMidScanIsToldAndTheReplugChosenAgainGetsNoStaleCommand)
{
    sim::DongleSimulator dongle(sim::DongleKind::Zarvo);
    dongle.install_default_rules();
    dongle.start();
    // The short reconnect pause lets the port thread run through its tries soon enough for the
    // 10-second wait below.
    make_connected(dongle, 0.2, 0.1);
    BLEView* v = presenter->view();
    v->show();
    v->get_rssi_slider()->setValue(-200);
    QTest::mouseClick(v->get_search_blue_btn(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(v->get_search_blue_table()->rowCount() >= 2, 10000);
    ASSERT_TRUE(presenter->model()->is_search_running());

    // With TESSARA_SHOT_DIR (a run under a private X server) the screen with
    // the box is saved as ble_window_dongle_lost.png there.
    const QString folder = qEnvironmentVariable("TESSARA_SHOT_DIR");
    modal_helper.arm([folder](QWidget* shown) {
        // The click is posted and not made on the spot, with 500 ms in between when a picture is
        // wanted so that the box can be painted. The box is the timer's context, so nothing fires
        // if it is gone by then.
        QTimer::singleShot(folder.isEmpty() ? 0 : 500, shown, [shown, folder] {
            if (!folder.isEmpty()) {
                QGuiApplication::primaryScreen()->grabWindow(0).save(
                    QDir(folder).filePath("ble_window_dongle_lost.png"));
            }
            static_cast<QMessageBox*>(shown)->button(QMessageBox::Ok)->click();
        });
    });
    dongle.unplug();
    // This box comes from the event loop some time after the unplug and not from a call of the
    // test, so it has to be waited for.
    ASSERT_TRUE(modal_helper.wait_answered(1, 10000));
    const auto& box = modal_helper.seen().at(0);
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_TRUE(box.text.contains(dongle.port_path())) << box.text.toStdString();
    EXPECT_EQ(v->get_sn_select_cb()->currentText(), "unconnected");
    EXPECT_FALSE(v->get_search_blue_btn()->isChecked());
    EXPECT_EQ(v->get_search_blue_btn()->text(), "Search");
    EXPECT_FALSE(v->get_connect_blue_btn()->isChecked());
    // The combo box and buttons are already reset when the box has been answered, but the scan
    // worker ends in its own time and is polled for.
    QTRY_VERIFY_WITH_TIMEOUT(!presenter->model()->is_search_running(), 5000);
    QTRY_VERIFY(console().contains("Stop BLE Search..."));
    QTRY_VERIFY(v->isEnabled());
    // Every action now asks for a port, as the combo says.
    modal_helper.arm();
    QTest::mouseClick(v->get_reset_connect_blue_btn(), Qt::LeftButton);
    ASSERT_TRUE(modal_helper.wait_answered(2));
    EXPECT_EQ(modal_helper.seen().at(1).text, "Please select a COM port first.");

    // Plugged in again and chosen: nothing of the lost port's queue arrives
    // before the first command of the new connection.
    dongle.replug();
    dongle.clear_received();
    // Entry 1 is the one make_connected() added; no refresh has rebuilt the list since.
    v->get_sn_select_cb()->setCurrentIndex(1);
    ASSERT_TRUE(presenter->model()->get_api()->is_open());
    presenter->model()->reset_blue();
    ASSERT_TRUE(dongle.wait_for_command(">SD:Reset\r\n", 3000));
    // The whole list is compared, so a scan stop left over from the lost connection would show up
    // as an extra entry beside the reset.
    EXPECT_EQ(dongle.received_bytes(), QList<QByteArray>{">SD:Reset\r\n"});
    presenter->model()->get_api()->close();
    dongle.stop();
}

// Reset during a scan: the stop request twice at once and twice a second
// later, ">SD:Reset" at the dongle; the close question's Yes sends it too.
TEST_F(PresenterTest, ResetDuringAScanAndTheCloseSequenceReachTheDongle)
{
    sim::DongleSimulator dongle(sim::DongleKind::Zarvo);
    dongle.install_default_rules();
    dongle.start();
    make_connected(dongle);
    BLEView* v = presenter->view();
    v->show();
    QTest::mouseClick(v->get_search_blue_btn(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(presenter->model()->is_search_running(), 10000);
    v->get_connect_blue_btn()->setChecked(true);  // no row selected: it returns to unchecked
    // Created once the scan is running, so it counts only the stop requests of the reset: two at
    // the click and four in total after the delayed pair.
    QSignalSpy stops(presenter->model(), &BLEModel::stop_search_signal);
    dongle.clear_received();
    QTest::mouseClick(v->get_reset_connect_blue_btn(), Qt::LeftButton);
    EXPECT_EQ(stops.count(), 2);
    EXPECT_FALSE(v->get_search_blue_btn()->isChecked());
    ASSERT_TRUE(dongle.wait_for_command(">SD:Reset\r\n", 3000));
    QTRY_COMPARE_WITH_TIMEOUT(stops.count(), 4, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!presenter->model()->is_search_running(), 10000);
    EXPECT_FALSE(dongle.received_bytes().contains(">SD:Connect_Cancel"));

    dongle.clear_received();
    // The received commands were cleared just before, so the reset awaited below must come from
    // the close and not from the button pressed earlier.
    modal_helper.arm(modal::press(QMessageBox::Yes));
    v->close();
    EXPECT_FALSE(v->isVisible());
    ASSERT_TRUE(dongle.wait_for_command(">SD:Reset\r\n", 3000));
    EXPECT_TRUE(presenter->model()->get_api()->is_open()) << "the close leaves the port open";
}

}  // namespace
}  // namespace tessara::test
