/*
 * Checks what the signal buses promise when several threads share them. One case asks for the four
 * instances from eight threads and expects the same addresses everywhere; the others emit on a
 * worker towards a receiver that lives on the test's thread. Such an emission is only posted, so
 * each of them joins the worker first, then lets QTRY_COMPARE_WITH_TIMEOUT spin the event loop,
 * and compares what arrived last.
 */
#include "signal_bus/audio_signal_bus.h"
#include "signal_bus/message_widget_signal_bus.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "qtry_gtest.h"
#include <set>
#include <thread>
#include <vector>

using namespace tessara;

TEST(SignalBus, OneBusPerKindWhicheverThreadAsks)
{
    const auto buses = [] {
        return std::vector<QObject*>{&NormalWidgetSignalBus::instance(), &NormalBLEWidgetSignalBus::instance(),
                                     &MessageWidgetSignalBus::instance(), &AudioSignalBus::instance()};
    };
    // Sized before any thread starts, so each thread writes its own element and the references
    // they hold stay valid.
    std::vector<std::vector<QObject*>> seen(8);
    std::vector<std::thread> threads;
    for (auto& s : seen) {
        threads.emplace_back([&s, &buses] { s = buses(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    const auto here = buses();
    for (const auto& s : seen) {
        EXPECT_EQ(s, here);
    }
    // Four kinds, four buses: a console line of one window never reaches the other's.
    EXPECT_EQ(std::set<QObject*>(here.begin(), here.end()).size(), 4u);
}

TEST(SignalBus, WorkerEmissionsArriveOnTheGuiThreadInOrder)
{
    auto& bus = NormalWidgetSignalBus::instance();
    auto& audio = AudioSignalBus::instance();
    QObject receiver;  // lives on the GUI thread
    QList<QString> texts;
    QList<DisplayModeEnum> modes;
    bool all_on_gui_thread = true;
    // With the receiver as context object, the default connection type compares threads at each
    // emission: one made on the worker is queued for the receiver's thread.
    QObject::connect(&bus, &NormalWidgetSignalBus::receive_msg_signal, &receiver,
                     [&](const QString& text, DisplayModeEnum mode) {
                         all_on_gui_thread &= QThread::currentThread() == qApp->thread();
                         texts << text;
                         modes << mode;
                     });
    SampleMatrix got;
    QObject::connect(&audio, &AudioSignalBus::audio_received_signal, &receiver,
                     [&](const SampleMatrix& m) { got = m; });

    SampleMatrix sent(2, 4, 0.5);
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i) {
            emit bus.receive_msg_signal(QString::number(i), i % 2 ? DisplayModeEnum::Codes : DisplayModeEnum::Hex);
        }
        emit audio.audio_received_signal(sent);
    });
    worker.join();
    EXPECT_TRUE(texts.isEmpty());  // queued, not run on the worker
    QTRY_COMPARE_WITH_TIMEOUT(texts.size(), 1000, 5000);
    EXPECT_TRUE(all_on_gui_thread);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(texts[i], QString::number(i));
        ASSERT_EQ(modes[i], i % 2 ? DisplayModeEnum::Codes : DisplayModeEnum::Hex);
    }
    // The matrix was emitted after the 1000 texts and may still be queued, hence a wait of its
    // own.
    QTRY_COMPARE_WITH_TIMEOUT(got.channels(), std::size_t{2}, 5000);
    EXPECT_EQ(got, sent);
}

TEST(SignalBus, MessageBusCarriesFileFilters)
{
    auto& bus = MessageWidgetSignalBus::instance();
    QObject receiver;
    FileFilterList got;
    QObject::connect(&bus, &MessageWidgetSignalBus::show_file_dialog, &receiver,
                     [&](const QString&, const FileFilterList& filters, const QString&) { got = filters; });
    // The filter list is a temporary of the worker and gone after the join; the queued call
    // carries its own copy.
    std::thread([&] { emit bus.show_file_dialog("t", {{"*.wav", "WAV"}}, "/tmp"); }).join();
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 5000);
    EXPECT_EQ(got[0].first, "*.wav");
}
