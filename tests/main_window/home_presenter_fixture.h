#pragma once
// A main window presenter on the offscreen platform over a scripted dongle:
// the program root holds the Calderix build on the simulated bus and the
// delivered default_cmd.json; the console log is emptied first.
//
//     TEST_F(HomePresenterTest, Something)
//     {
//         dongle.on(">GET A2DP", {"A2DP=SBC"});
//         choose_dongle();                       // listed and chosen, refresh ended
//         set_current_device(BlueVO("A1B2C3D4E5F6", -40, "Buds", ""));
//         QTest::mouseClick(view()->get_refresh_btn(), Qt::LeftButton);
//     }

#include "bus_recorder.h"
#include "log_capture.h"
#include "scripted_dongle.h"
#include "sim_program_root.h"

#include "common/console/message.h"
#include "common/serial/serial_manager.h"
#include "presenters/home_presenter.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/singleton.h"
#include "views/home_view.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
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

/// In place of a port probe: lists `dongle` under `label`, chooses it in
/// the combo and waits until the partial refresh has ended (its last busy
/// report has reached the window).
inline void choose_scripted_dongle(HomePresenter& presenter, ScriptedDongle& dongle, const QString& label)
{
    int idle_reports = 0;
    QObject context;
    QObject::connect(&NormalWidgetSignalBus::instance(), &NormalWidgetSignalBus::is_running_signal, &context,
                     [&idle_reports](bool running) { idle_reports += running ? 0 : 1; });
    presenter._all_sn_found({ProbedDongle{dongle.port_name(), label, 921600}});
    presenter.view()->get_sn_select_cb()->setCurrentText(label);
    QTRY_VERIFY_WITH_TIMEOUT(idle_reports > 0 && presenter._partial_refresh_thread.isNull(), 20000);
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

    /// Lists the scripted dongle under `label` as a probe that found it would,
    /// chooses it in the combo and waits until the partial refresh that
    /// follows has ended (its last busy report has reached the window).
    void choose_dongle(const QString& label = kLabel) { choose_scripted_dongle(*presenter, dongle, label); }

    /// Makes `device` the current device, as a connection would.
    template <typename Device>
    void set_current_device(const Device& device)
    {
        presenter->_current_blue = device;
    }

    SimProgramRoot root;
    LogCapture log;
    BusRecorder bus;
    ScriptedDongle dongle{ScriptedDongle::Kind::Zolten, quick_home_options()};
    std::unique_ptr<HomePresenter> presenter;
};

}  // namespace tessara::test
