#include "models/home/refresh_profiles_and_power_thread.h"

#include "models/home/refresh_step_runner.h"
#include "utils/logger.h"

namespace tessara {

using Worker = RefreshConnectionInfoStepWorker;
using Runner = RefreshProfilesAndPowerThread;

RefreshProfilesAndPowerThread::RefreshProfilesAndPowerThread(HomeModel* model, int step_timeout_msec, QObject* parent)
    : QThread(parent), model_(model), step_timeout_(step_timeout_msec)
{}

RefreshProfilesAndPowerThread::~RefreshProfilesAndPowerThread()
{
    wait();
}

void RefreshProfilesAndPowerThread::run()
{
    emit running_signal(true);
    try {
        steps_();
    } catch (const std::exception& e) {
        TLOG_ERROR("刷新协议信息出错: {}", e.what());
    } catch (...) {
        TLOG_ERROR("刷新协议信息出错");
    }
    emit running_signal(false);
}

void RefreshProfilesAndPowerThread::steps_()
{
    const auto status = [this](int step) {
        emit status_message_signal(QStringLiteral("(%1/05)Refreshing profiles...").arg(step, 2, 10, QLatin1Char('0')));
    };
    const int t = step_timeout_;
    status(0);
    run_refresh_step(this, model_, t, &Worker::refresh_a2dp_codec, &Worker::a2dp_codec_signal,
                     &Runner::a2dp_codec_signal, &Worker::a2dp_codec_error_signal, &Runner::a2dp_codec_error_signal);
    status(1);
    run_refresh_step(this, model_, t, &Worker::refresh_hfp_codec, &Worker::hfp_codec_signal, &Runner::hfp_codec_signal,
                     &Worker::hfp_codec_error_signal, &Runner::hfp_codec_error_signal);
    status(2);
    run_refresh_step(this, model_, t, &Worker::refresh_sample_rate, &Worker::sample_rate_signal,
                     &Runner::sample_rate_signal, &Worker::sample_rate_error_signal, &Runner::sample_rate_error_signal);
    status(3);
    run_refresh_step(this, model_, t, &Worker::refresh_avrcp_version, &Worker::avrcp_version_signal,
                     &Runner::avrcp_version_signal, &Worker::avrcp_version_error_signal,
                     &Runner::avrcp_version_error_signal);
    status(4);
    run_refresh_step(this, model_, t, &Worker::refresh_spp_channel, &Worker::spp_ch_signal, &Runner::spp_ch_signal,
                     &Worker::spp_ch_error_signal, &Runner::spp_ch_error_signal);
}

}  // namespace tessara
