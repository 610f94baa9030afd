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
//
// What both runners share besides: the frame of their run (running true,
// the steps, running false in every case), the status texts and the five
// profile steps, in one order.

#include "models/home/abandoned_step_registry.h"
#include "models/home/refresh_connection_info_step_worker.h"
#include "utils/logger.h"

#include <QEventLoop>
#include <QString>
#include <QThread>
#include <QTimer>

#include <exception>

namespace tessara {

class HomeModel;

namespace refresh_step {
/// Waits of the step's end for a worker thread that is still busy.
constexpr int FIRST_JOIN_MSEC = 100;
constexpr int SECOND_JOIN_MSEC = 2000;

/// "(02/09)" + `what`: the status text before step `step` of `steps`.
inline QString status_text(int step, int steps, const QString& what)
{
    return QStringLiteral("(%1/%2)").arg(step, 2, 10, QLatin1Char('0')).arg(steps, 2, 10, QLatin1Char('0')) + what;
}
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

/// A runner's run: `running_signal` true, `steps`, and `running_signal`
/// false last in every case; an error that escapes the steps is logged after
/// `failure`.
template <typename Runner, typename Steps>
void run_refresh_runner(Runner* runner, const char* failure, const Steps& steps)
{
    emit runner->running_signal(true);
    try {
        steps();
    } catch (const std::exception& e) {
        TLOG_ERROR("{}: {}", failure, e.what());
    } catch (...) {
        TLOG_ERROR("{}", failure);
    }
    emit runner->running_signal(false);
}

/// The profile steps of both runners, in this order: A2DP codec, HFP codec,
/// sample rate, AVRCP version, SPP channel; `status(n)` before each, n
/// counted on from `first`.
template <typename Runner, typename Status>
void run_profile_steps(Runner* runner, HomeModel* model, int timeout_ms, const Status& status, int first)
{
    using Worker = RefreshConnectionInfoStepWorker;
    status(first);
    run_refresh_step(runner, model, timeout_ms, &Worker::refresh_a2dp_codec, &Worker::a2dp_codec_signal,
                     &Runner::a2dp_codec_signal, &Worker::a2dp_codec_error_signal, &Runner::a2dp_codec_error_signal);
    status(first + 1);
    run_refresh_step(runner, model, timeout_ms, &Worker::refresh_hfp_codec, &Worker::hfp_codec_signal,
                     &Runner::hfp_codec_signal, &Worker::hfp_codec_error_signal, &Runner::hfp_codec_error_signal);
    status(first + 2);
    run_refresh_step(runner, model, timeout_ms, &Worker::refresh_sample_rate, &Worker::sample_rate_signal,
                     &Runner::sample_rate_signal, &Worker::sample_rate_error_signal, &Runner::sample_rate_error_signal);
    status(first + 3);
    run_refresh_step(runner, model, timeout_ms, &Worker::refresh_avrcp_version, &Worker::avrcp_version_signal,
                     &Runner::avrcp_version_signal, &Worker::avrcp_version_error_signal,
                     &Runner::avrcp_version_error_signal);
    status(first + 4);
    run_refresh_step(runner, model, timeout_ms, &Worker::refresh_spp_channel, &Worker::spp_ch_signal,
                     &Runner::spp_ch_signal, &Worker::spp_ch_error_signal, &Runner::spp_ch_error_signal);
}

}  // namespace tessara
