#pragma once
// A HomeModel over a scripted dongle, with the Calderix build on the
// simulated bus as its library, and the console log fed as the main window's
// console feeds it: every received line and every system line goes into it.

#include "bus_recorder.h"
#include "log_capture.h"
#include "scripted_dongle.h"
#include "sim_program_root.h"

#include "common/console/message.h"
#include "models/home/home_model.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/singleton.h"

#include <QTest>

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
        *os << (i ? ", " : "");
        PrintTo(texts[i], os);
    }
    *os << '}';
}

namespace tessara {
inline void PrintTo(const ProbedDongle& dongle, std::ostream* os)
{
    *os << dongle.port.toStdString() << " -> " << dongle.label.toStdString() << " @" << dongle.baudrate;
}
}  // namespace tessara

namespace tessara::test {

/// Quiet time of the scripted pipeline: short, so queries end soon.
inline SerialManagerOptions quick_zolten_options()
{
    SerialManagerOptions options = SerialManagerOptions::zolten();
    options.response_wait_time = 0.3;
    return options;
}

/// Received and system lines of the main window family into the console log.
class ConsoleFeed {
public:
    ConsoleFeed()
    {
        auto& bus = NormalWidgetSignalBus::instance();
        QObject::connect(&bus, &NormalWidgetSignalBus::receive_msg_signal, &context_,
                         [](const QString& text, DisplayModeEnum mode) {
                             singleton<Message>().add_message(text, std::nullopt, mode);
                         });
        QObject::connect(&bus, &NormalWidgetSignalBus::system_msg_signal, &context_, [](const QString& text) {
            singleton<Message>().add_message(text, std::nullopt, DisplayModeEnum::Codes, MsgInOrOutTypeEnum::System);
        });
    }

private:
    QObject context_;
};

class HomeModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        singleton<Message>().clear();
        model = std::make_unique<HomeModel>(dongle.pipeline());
    }
    void TearDown() override
    {
        model.reset();
        dongle.pipeline().close();
    }
    /// Opens the scripted dongle through the model.
    void open()
    {
        model->connect_equipment(dongle.port_name());
        ASSERT_TRUE(model->get_api() && model->get_api()->is_open());
    }
    /// The texts of the writes, in order, once `count` have been made.
    QStringList written(qsizetype count)
    {
        EXPECT_TRUE(dongle.wait_for_written(count));
        QStringList out;
        for (const QByteArray& bytes : dongle.written()) {
            out << QString::fromUtf8(bytes);
        }
        return out;
    }

    SimProgramRoot root;
    LogCapture log;
    BusRecorder bus;
    ScriptedDongle dongle{ScriptedDongle::Kind::Zolten, quick_zolten_options()};
    std::unique_ptr<HomeModel> model;
};

}  // namespace tessara::test
