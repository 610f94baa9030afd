#pragma once
// A main window presenter on the offscreen platform over a scripted dongle:
// the program root holds the Calderix build on the simulated bus and the
// delivered default_cmd.json; the console log is emptied first.  The tests
// reach the window as a user does: its widgets, the scripted dongle, the
// model's public interface and the signal buses.
//
//     TEST_F(HomePresenterTest, Something)
//     {
//         dongle.on(">GET A2DP", {"A2DP=SBC"});
//         choose_dongle();                       // found, chosen, its queries ended
//         set_current_device(BlueVO("A1B2C3D4E5F6", -40, "Buds", ""));
//         QTest::mouseClick(view()->get_refresh_btn(), Qt::LeftButton);
//     }

#include "bus_recorder.h"
#include "log_capture.h"
#include "probed_dongles.h"
#include "scripted_dongle.h"
#include "sim_program_root.h"

#include "common/console/message.h"
#include "common/serial/serial_manager.h"
#include "components/search_blue_table/search_blue_table.h"
#include "components/search_blue_table/search_le_blue_table.h"
#include "presenters/home_presenter.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/singleton.h"
#include "views/home_view.h"
#include "widgets/toggle_button.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTest>
// Must follow <QTest>: a wait that never comes fails the case.
#include "qtry_gtest.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QList<QString>& texts, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < texts.size(); ++i) {
        *os << (i ? ", " : "") << '"' << texts[i].toStdString() << '"';
    }
    *os << '}';
}

namespace tessara::test {

/// Quiet time of the scripted pipeline: short, so queries end soon.
inline SerialManagerOptions quick_home_options()
{
    SerialManagerOptions options = SerialManagerOptions::zolten();
    options.response_wait_time = 0.3;
    return options;
}

/// Handles the calls queued to the GUI thread so far: a marker queued after
/// them has run.
inline void handle_queued_calls()
{
    bool reached = false;
    QObject marker;
    QMetaObject::invokeMethod(
        &marker, [&reached] { reached = true; }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(reached, 5000);
}

/// Waits until the work the window has started has ended and what it shows
/// has reached the window.
inline void settle(HomePresenter& presenter)
{
    ASSERT_TRUE(presenter.wait_for_workers(20000));
    handle_queued_calls();
}

/// "Refresh" beside the serial-number combo, with `labels` answering the
/// probe on pseudo-terminals (see ProbedDongles): waits until the probe and
/// what its result starts have ended.
inline void probe_dongles(HomePresenter& presenter, ProbedDongles& probed, const QStringList& labels,
                          int stagger_ms = 0)
{
    probed.list(*presenter.model(), labels, stagger_ms);
    QTest::mouseClick(presenter.view()->get_sn_refresh_btn(), Qt::LeftButton);
    settle(presenter);
    // The refilled combo runs its own handler, whose query ends in turn.
    settle(presenter);
}

/// The text of a cell, empty for a cell without an item.
inline QString cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item != nullptr ? item->text() : QString();
}

/// The partial refresh's queries answered as a dongle would.
inline void script_profiles(ScriptedDongle& dongle)
{
    dongle.on(">GET A2DP", {"A2DP=SBC"});
    dongle.on(">OPEN HFP", {"PAIREDHFP", "CVSD"});
    dongle.on(">OPEN A2DP", {"OK"});
    dongle.on(">A2DP_AUDIO_RESET", {"SAMPLE_RATE=48000"});
    dongle.on(">AVRCP_VER_GET=?", {">AVRCP_VER_GET=1.6"});
    dongle.on(">SPP_CH_GET=?", {"SPP_CH=3"});
}

/// Finds `label` with a probe, chooses it in the combo (its port opens
/// through the presenter's pipeline) and waits until the choice's queries
/// and the partial refresh after them have ended and shown what they read.
inline void choose_scripted_dongle(HomePresenter& presenter, ProbedDongles& probed, const QString& label)
{
    probe_dongles(presenter, probed, {label});
    QComboBox* combo = presenter.view()->get_sn_select_cb();
    ASSERT_GE(combo->findText(label), 0);
    int idle_reports = 0;
    QObject context;
    QObject::connect(&NormalWidgetSignalBus::instance(), &NormalWidgetSignalBus::is_running_signal, &context,
                     [&idle_reports](bool running) { idle_reports += running ? 0 : 1; });
    combo->setCurrentText(label);
    QTRY_VERIFY_WITH_TIMEOUT(idle_reports > 0, 20000);
    settle(presenter);
    ASSERT_TRUE(presenter.view()->isEnabled());
}

/// The checkout's dependences/ folder (defined apart, so that the sources
/// that include this fixture compile alike in every checkout).
QString source_dependences();

/// The program root of the window tests: the sim-backed Calderix and the
/// delivered quick-command files.
inline void lay_out_quick_command_files(const SimProgramRoot& root)
{
    for (const char* name : {"default_cmd.json", "default_zarvo_cmd.json"}) {
        const QString target = QDir(root.root()).filePath(QStringLiteral("dependences/") + name);
        ASSERT_TRUE(QFile::copy(source_dependences() + QLatin1Char('/') + name, target)) << name;
    }
}

class HomePresenterTest : public ::testing::Test {
protected:
    static inline const QString kLabel = QStringLiteral("Zolten@SN0001");

    void SetUp() override
    {
        singleton<Message>().clear();
        lay_out_quick_command_files(root);
        presenter = std::make_unique<HomePresenter>(dongle.pipeline());
    }
    void TearDown() override
    {
        presenter.reset();
        dongle.pipeline().close();
    }

    HomeView* view() const { return presenter->view(); }

    /// Finds the scripted dongle under `label` with a probe, chooses it in
    /// the combo and waits until the queries of the choice have ended.
    void choose_dongle(const QString& label = kLabel) { choose_scripted_dongle(*presenter, probed, label); }

    /// `label` in the combo and the scripted dongle's port open through the
    /// model, without the queries that a choice starts (the combo's signals
    /// held); what the dongle received before is forgotten.
    void choose_dongle_quietly(const QString& label = kLabel)
    {
        QComboBox* combo = view()->get_sn_select_cb();
        {
            const QSignalBlocker blocker(combo);
            combo->addItem(label);
            combo->setCurrentText(label);
        }
        presenter->model()->connect_equipment(dongle.port_name());
        ASSERT_TRUE(presenter->get_api() && presenter->get_api()->is_open());
        ASSERT_TRUE(dongle.wait_until_idle());
        dongle.clear_written();
    }

    /// Makes `device` the current device as "SPP Connect" does: its row, the
    /// only one, selected in the result table of its kind's tab (shown first
    /// when another is) and that tab's "SPP Connect" on.  Nothing else of the
    /// window changes; the dongle receives the SPP connection, which is
    /// forgotten.  Needs a dongle in the combo and no current device.
    void set_current_device(const BlueVO& device)
    {
        show_tab(0);
        view()->get_search_blue_table()->set_blue({device});
        view()->get_search_blue_table()->selectRow(0);
        connect_spp(view()->get_spp_connect_blue_btn());
    }
    void set_current_device(const LEBlueVO& device)
    {
        show_tab(1);
        view()->get_search_le_blue_table()->set_blue({device});
        view()->get_search_le_blue_table()->selectRow(0);
        connect_spp(view()->get_spp_connect_le_blue_btn());
    }
    /// No current device, as "SPP Connect" off leaves it (no command).
    void clear_current_device()
    {
        for (ToggleButton* spp : {view()->get_spp_connect_blue_btn(), view()->get_spp_connect_le_blue_btn()}) {
            if (spp->isChecked()) {
                QTest::mouseClick(spp, Qt::LeftButton);
            }
        }
        ASSERT_FALSE(presenter->has_current_blue());
    }

    SimProgramRoot root;
    LogCapture log;
    BusRecorder bus;
    ScriptedDongle dongle{ScriptedDongle::Kind::Zolten, quick_home_options()};
    ProbedDongles probed;
    std::unique_ptr<HomePresenter> presenter;

private:
    void show_tab(int index)
    {
        view()->get_blue_connect_tab()->setCurrentIndex(index);
        ASSERT_EQ(view()->get_blue_connect_tab()->currentIndex(), index);
    }
    void connect_spp(ToggleButton* spp)
    {
        ASSERT_FALSE(spp->isChecked());
        QTest::mouseClick(spp, Qt::LeftButton);
        ASSERT_TRUE(spp->isChecked());
        ASSERT_TRUE(presenter->has_current_blue());
        ASSERT_TRUE(dongle.wait_until_idle());
        dongle.clear_written();
    }
};

}  // namespace tessara::test
