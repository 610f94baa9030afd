#include "models/home/refresh_connection_info_thread.h"

#include "models/home/refresh_step_runner.h"
#include "utils/logger.h"

namespace tessara {

using Worker = RefreshConnectionInfoStepWorker;
using Runner = RefreshConnectionInfoThread;

RefreshConnectionInfoThread::RefreshConnectionInfoThread(HomeModel* model, std::optional<Device> current_device,
                                                         int step_timeout_msec, QObject* parent)
    : QThread(parent), model_(model), current_device_(std::move(current_device)), step_timeout_(step_timeout_msec)
{}

RefreshConnectionInfoThread::~RefreshConnectionInfoThread()
{
    wait();
}

void RefreshConnectionInfoThread::run()
{
    emit running_signal(true);
    try {
        steps_();
    } catch (const std::exception& e) {
        TLOG_ERROR("刷新连接信息出错: {}", e.what());
    } catch (...) {
        TLOG_ERROR("刷新连接信息出错");
    }
    emit running_signal(false);
}

void RefreshConnectionInfoThread::steps_()
{
    const auto status = [this](int step) {
        emit status_message_signal(
            QStringLiteral("(%1/09)Refreshing connection info...").arg(step, 2, 10, QLatin1Char('0')));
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
    status(2);
    run_refresh_step(this, model_, t, &Worker::refresh_a2dp_codec, &Worker::a2dp_codec_signal,
                     &Runner::a2dp_codec_signal, &Worker::a2dp_codec_error_signal, &Runner::a2dp_codec_error_signal);
    status(3);
    run_refresh_step(this, model_, t, &Worker::refresh_hfp_codec, &Worker::hfp_codec_signal, &Runner::hfp_codec_signal,
                     &Worker::hfp_codec_error_signal, &Runner::hfp_codec_error_signal);
    status(4);
    run_refresh_step(this, model_, t, &Worker::refresh_sample_rate, &Worker::sample_rate_signal,
                     &Runner::sample_rate_signal, &Worker::sample_rate_error_signal, &Runner::sample_rate_error_signal);
    status(5);
    run_refresh_step(this, model_, t, &Worker::refresh_avrcp_version, &Worker::avrcp_version_signal,
                     &Runner::avrcp_version_signal, &Worker::avrcp_version_error_signal,
                     &Runner::avrcp_version_error_signal);
    status(6);
    run_refresh_step(this, model_, t, &Worker::refresh_spp_channel, &Worker::spp_ch_signal, &Runner::spp_ch_signal,
                     &Worker::spp_ch_error_signal, &Runner::spp_ch_error_signal);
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
