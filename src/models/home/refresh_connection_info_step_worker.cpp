/*
 * Each slot asks the model for one value inside `guarded`, so a query that throws still ends in an
 * error signal with the exception's text. Where a returned value can itself mean "nothing known",
 * such as an empty text or a negative number, the slot checks it and sends `kError` instead.
 * run_refresh_step connects a slot to the start of a step thread, and its event loop ends on
 * either signal. A slot that emitted neither would therefore hold its step until the time-out.
 */
#include "models/home/refresh_connection_info_step_worker.h"

#include "models/home/home_model.h"
#include "utils/logger.h"

namespace tessara {
namespace {

// Sent when the query returned normally but its value stands for a failure; a query that throws
// sends its own text instead.
const QString kError = QStringLiteral("ERROR");

/// Runs `query`; gives its error's text to `fail` when it throws.
template <typename Query, typename Fail>
void guarded(Query&& query, Fail&& fail)
{
    // The slots are called from the step thread's event loop, and an exception that left a slot
    // there would end the program. Catching it here also gives the waiting runner its signal at
    // once instead of leaving it to run into the time-out.
    try {
        query();
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    } catch (...) {
        // An exception not derived from std::exception offers no text, so a fixed one stands in.
        fail(QStringLiteral("unknown error"));
    }
}

}  // namespace

// Keeps the model pointer without owning it. run_refresh_step passes no parent, because Qt refuses
// to move an object that has a parent to another thread.
RefreshConnectionInfoStepWorker::RefreshConnectionInfoStepWorker(HomeModel* model, QObject* parent)
    : QObject(parent), model_(model)
{}

void RefreshConnectionInfoStepWorker::refresh_device_name_address()
{
    guarded(
        [this] {
            // The model gives the address first while the signal takes the name first, so the
            // order is turned round here.
            const auto [address, name] = model_->get_device_address_and_name();
            emit device_name_address_signal(name, address);
        },
        [this](const QString& text) { emit device_name_address_error_signal(text); });
}

void RefreshConnectionInfoStepWorker::refresh_connection_state()
{
    // The state is passed on unchecked; only an exception leads to the error signal.
    guarded([this] { emit connection_state_signal(model_->get_status()); },
            [this](const QString& text) { emit connection_state_error_signal(text); });
}

void RefreshConnectionInfoStepWorker::refresh_a2dp_codec()
{
    guarded(
        [this] {
            const QString codec = model_->get_a2dp_codec();
            if (codec.isEmpty()) {
                emit a2dp_codec_error_signal(kError);
                // Without this return the empty codec would follow its own error as a value, and
                // the step would have two results.
                return;
            }
            TLOG_DEBUG("A2DP codec: {}", codec);
            emit a2dp_codec_signal(codec);
        },
        [this](const QString& text) { emit a2dp_codec_error_signal(text); });
}

void RefreshConnectionInfoStepWorker::refresh_hfp_codec()
{
    guarded(
        [this] {
            const QString codec = model_->get_hfp_codec();
            if (codec.isEmpty()) {
                emit hfp_codec_error_signal(kError);
                return;
            }
            TLOG_DEBUG("HFP codec: {}", codec);
            emit hfp_codec_signal(codec);
        },
        [this](const QString& text) { emit hfp_codec_error_signal(text); });
}

void RefreshConnectionInfoStepWorker::refresh_avrcp_version()
{
    guarded(
        [this] {
            const QString version = model_->get_avrcp_version();
            if (version.isEmpty()) {
                emit avrcp_version_error_signal(kError);
                return;
            }
            TLOG_DEBUG("AVRCP version: {}", version);
            emit avrcp_version_signal(version);
        },
        [this](const QString& text) { emit avrcp_version_error_signal(text); });
}

void RefreshConnectionInfoStepWorker::refresh_sample_rate()
{
    guarded(
        [this] {
            const int rate = model_->get_sample_rate();
            // Zero is a failure here too: 0 sends "ERROR", 44100 goes out as a value.
            if (rate <= 0) {
                emit sample_rate_error_signal(kError);
                return;
            }
            TLOG_DEBUG("Sample rate: {}", rate);
            emit sample_rate_signal(rate);
        },
        [this](const QString& text) { emit sample_rate_error_signal(text); });
}

void RefreshConnectionInfoStepWorker::refresh_rssi()
{
    guarded(
        [this] {
            const int rssi = model_->get_rssi();
            // Negative readings are normal for RSSI, so only -1 itself counts as a failure: -60
            // goes out as a value.
            if (rssi == -1) {
                emit rssi_error_signal(kError);
                return;
            }
            emit rssi_signal(rssi);
        },
        [this](const QString& text) { emit rssi_error_signal(text); });
}

void RefreshConnectionInfoStepWorker::refresh_power()
{
    guarded(
        [this] {
            const int level = model_->get_power();
            // A level of 0 is a valid reading; only negative numbers are failures.
            if (level < 0) {
                emit power_error_signal(kError);
                return;
            }
            emit power_signal(level);
        },
        [this](const QString& text) { emit power_error_signal(text); });
}

void RefreshConnectionInfoStepWorker::refresh_spp_channel()
{
    guarded(
        [this] {
            const int channel = model_->get_spp_ch();
            // Channel 0 passes as a value, unlike a sample rate of 0.
            if (channel < 0) {
                emit spp_ch_error_signal(kError);
                return;
            }
            emit spp_ch_signal(channel);
        },
        [this](const QString& text) { emit spp_ch_error_signal(text); });
}

}  // namespace tessara
