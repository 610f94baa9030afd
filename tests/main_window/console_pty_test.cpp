// The main window's console against the dongle simulator on a
// pseudo-terminal, end to end: quick-command rows reach the dongle as their
// exact bytes, and key events and rate reports that the dongle sends on its
// own reach the AVRCP counters and the sample-rate field.

#include "checkout_paths.h"
#include "console_printers.h"
#include "dongle_simulator.h"
#include "sim_program_root.h"

#include "apis/zolten_api.h"
#include "common/console/message.h"
#include "common/serial/qt_serial_port.h"
#include "common/serial/serial_manager.h"
#include "common/serial/serial_pipeline.h"
#include "presenters/home_presenter.h"
#include "utils/singleton.h"
#include "views/home_view.h"
#include "widgets/cmd_btn_table.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
// Must follow <QTest>: a wait that never comes fails the case.
#include "qtry_gtest.h"

#include <gtest/gtest.h>

#include <memory>

namespace tessara::test {
namespace {

// Each case builds a real serial stack on the simulator's port: the presenter works on the
// pipeline and the pipeline on the manager, both passed by reference, so each must outlive the one
// built on it.
class ConsolePtyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        singleton<Message>().clear();
        // The command file is laid out before HomePresenter is built. If the copy fails, the
        // assertion leaves SetUp with the pointers below still null.
        ASSERT_TRUE(
            QFile::copy(QString::fromUtf8(tessara::test::path_in(TESSARA_SOURCE_DEPENDENCES, "default_cmd.json")),
                        QDir(root.root()).filePath(QStringLiteral("dependences/default_cmd.json"))));
        sim.install_default_rules();
        sim.start();
        SerialManagerOptions options = SerialManagerOptions::zolten();
        options.response_wait_time = 0.1;
        manager = std::make_unique<SerialManager>(QtSerialPort::factory(), PipelineClock::steady(), options);
        pipeline = std::make_unique<SerialPipeline>(*manager);
        presenter = std::make_unique<HomePresenter>(*pipeline);
        presenter->model()->connect_equipment(sim.port_path());
        ASSERT_TRUE(presenter->get_api() && presenter->get_api()->is_open());
    }
    void TearDown() override
    {
        // Teardown runs from the top of the stack down, and also after a failed SetUp, hence the
        // null check on the pipeline.
        presenter.reset();
        if (pipeline) pipeline->close();
        pipeline.reset();
        manager.reset();
        sim.stop();
    }

    SimProgramRoot root;
    sim::DongleSimulator sim{sim::DongleKind::Zolten};
    std::unique_ptr<SerialManager> manager;
    std::unique_ptr<SerialPipeline> pipeline;
    std::unique_ptr<HomePresenter> presenter;
};

TEST_F(ConsolePtyTest, RowsGoOutAsTheirBytesAndKeyEventsAndRatesComeIn)
{
    HomeView* view = presenter->view();
    CMDBtnTable* table = view->get_quick_cmd_table();
    // The first flag selects hex: "AT" leaves as the four characters 4154 (A is 0x41, T is 0x54).
    // The second row holds backslashes and letters, which must arrive as a real CR LF.
    table->loads({
        {"AT", "hex row", true, true},
        {">SYS_INFO_GET=?\\r\\n", "escape texts", false, true},
        {"AT+BTN", "plain text", false, false},
    });
    // Drops what connecting sent, so that row 0 waits for exactly one item.
    sim.clear_received();
    for (int row = 0; row < table->rowCount(); ++row) {
        QTest::mouseClick(table->cellWidget(row, CMDBtnTable::button_column), Qt::LeftButton);
        // Waiting before the next click keeps the items in row order.
        ASSERT_TRUE(sim.wait_for_received(static_cast<std::size_t>(row) + 1, 5000)) << row;
    }
    EXPECT_EQ(sim.received_bytes(), (QList<QByteArray>{"4154", ">SYS_INFO_GET=?\r\n", "AT+BTN"}));

    sim.inject_line(QStringLiteral("AVRCP KEY=VOL+"));
    sim.inject_line(QStringLiteral("AVRCP KEY=VOL+"), 20);
    sim.inject_line(QStringLiteral("SAMPLE_RATE = 44100"), 40);
    // The rate is injected last, so waiting for it gives the two key lines time to arrive before
    // the counters are read.
    QTRY_COMPARE(view->get_sample_rate_lineedit()->text(), QStringLiteral("44100"));
    // Two identical lines count twice, and the play counter stays untouched.
    EXPECT_EQ(view->get_avrcp_vol_plus_lb()->text(), "2");
    EXPECT_EQ(view->get_avrcp_play_lb()->text(), "0");
}

}  // namespace
}  // namespace tessara::test
