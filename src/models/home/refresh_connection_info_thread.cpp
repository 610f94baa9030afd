/*
 * The thread works through a fixed list of steps, blocking in run_refresh_step until each has
 * ended, and passes every result on through its own signals. The device given at construction is
 * only tested for presence; the queries themselves go to the model.
 */
#include "models/home/refresh_connection_info_thread.h"

#include "models/home/refresh_step_runner.h"

namespace tessara {

using Worker = RefreshConnectionInfoStepWorker;
using Runner = RefreshConnectionInfoThread;

RefreshConnectionInfoThread::RefreshConnectionInfoThread(HomeModel* model, std::optional<Device> current_device,
                                                         int step_timeout_msec, QObject* parent)
    : QThread(parent), model_(model), current_device_(std::move(current_device)), step_timeout_(step_timeout_msec)
{}

RefreshConnectionInfoThread::~RefreshConnectionInfoThread()
{
    // A QThread must not be destroyed while it runs, and the steps use this object's members. The
    // wait covers all remaining steps; one stuck step alone can take 5000 + 100 + 2000 = 7100 ms
    // with the default time-out.
    wait();
}

void RefreshConnectionInfoThread::run()
{
    run_refresh_runner(this, "刷新连接信息出错", [this] { steps_(); });
}

void RefreshConnectionInfoThread::steps_()
{
    // Steps count from 0, so the texts run from "(00/09)" to "(08/09)".
    const auto status = [this](int step) {
        emit status_message_signal(refresh_step::status_text(step, 9, QStringLiteral("Refreshing connection info...")));
    };
    const int t = step_timeout_;
    status(0);
    run_refresh_step(this, model_, t, &Worker::refresh_device_name_address, &Worker::device_name_address_signal,
                     &Runner::device_name_address_signal, &Worker::device_name_address_error_signal,
                     &Runner::device_name_address_error_signal);
    status(1);
    run_refresh_step(this, model_, t, &Worker::refresh_connection_state, &Worker::connection_state_signal,
                     &Runner::connection_state_signal, &Worker::connection_state_error_signal,
                     &Runner::connection_state_error_signal);
    // Uses the step numbers 2 to 6, which is why the battery step goes on at 7.
    run_profile_steps(this, model_, t, status, 2);
    if (!current_device_) {
        emit no_blue_signal();
        return;
    }
    status(7);
    run_refresh_step(this, model_, t, &Worker::refresh_power, &Worker::power_signal, &Runner::power_signal,
                     &Worker::power_error_signal, &Runner::power_error_signal);
    status(8);
    run_refresh_step(this, model_, t, &Worker::refresh_rssi, &Worker::rssi_signal, &Runner::rssi_signal,
                     &Worker::rssi_error_signal, &Runner::rssi_error_signal);
}

}  // namespace tessara
