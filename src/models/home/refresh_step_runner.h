#pragma once
// One step of a refresh runner, run on the runner's thread: a new thread and
// step worker run the worker's slot; the runner waits in an event loop of
// its own for the worker's value or error, or for the step time-out, which
// reports "Timeout".  The time-out flag and the forwarders live on the
// runner's thread, so a value and "Timeout" exclude each other.  A worker
// still blocked 100 + 2000 ms after the step ended is abandoned to the
// registry; nothing it emits later is forwarded.
//
//     run_refresh_step(this, model, timeout_ms, &Worker::refresh_rssi,
//                      &Worker::rssi_signal, &Runner::rssi_signal,
//                      &Worker::rssi_error_signal, &Runner::rssi_error_signal);

#include "models/home/abandoned_step_registry.h"
#include "models/home/refresh_connection_info_step_worker.h"

#include <QEventLoop>
#include <QString>
#include <QThread>
#include <QTimer>

namespace tessara {

class HomeModel;

namespace refresh_step {
/// Waits of the step's end for a worker thread that is still busy.
constexpr int FIRST_JOIN_MSEC = 100;
constexpr int SECOND_JOIN_MSEC = 2000;
}  // namespace refresh_step

template <typename Runner, typename... Args>
void run_refresh_step(Runner* runner, HomeModel* model, int timeout_ms, void (RefreshConnectionInfoStepWorker::*slot)(),
                      void (RefreshConnectionInfoStepWorker::*value_signal)(Args...),
                      void (Runner::*runner_value)(Args...),
                      void (RefreshConnectionInfoStepWorker::*error_signal)(const QString&),
                      void (Runner::*runner_error)(const QString&))
{
    auto* thread = new QThread;
    auto* worker = new RefreshConnectionInfoStepWorker(model);
    worker->moveToThread(thread);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timed_out = false;

    QObject::connect(thread, &QThread::started, worker, slot);
    QObject::connect(worker, value_signal, &loop, [&](Args... values) {
        if (!timed_out) {
            emit(runner->*runner_value)(values...);
        }
        loop.quit();
    });
    QObject::connect(worker, error_signal, &loop, [&](const QString& text) {
        if (!timed_out) {
            emit(runner->*runner_error)(text);
        }
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timed_out = true;
        emit(runner->*runner_error)(QStringLiteral("Timeout"));
        loop.quit();
    });

    thread->start();
    timer.start(timeout_ms);
    loop.exec();
    timer.stop();
    // Whatever the worker emits from now on reaches nobody.
    QObject::disconnect(worker, nullptr, &loop, nullptr);

    thread->quit();
    if (thread->wait(refresh_step::FIRST_JOIN_MSEC) || thread->wait(refresh_step::SECOND_JOIN_MSEC)) {
        delete worker;
        delete thread;
        return;
    }
    AbandonedStepRegistry::instance().adopt(thread, worker);
}

}  // namespace tessara
