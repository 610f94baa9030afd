#pragma once
// The full refresh of the connection facts: nine steps, one after the other
// on this thread, each query on a step thread of its own under the step
// time-out.  Results go out step by step; a step that fails or times out
// reports its error and the next step runs.  Without a connected device the
// battery and RSSI steps are left out and `no_blue_signal` is emitted.
// A runner runs once.

#include "cores/vo/blue_vo.h"
#include "cores/vo/le_blue_vo.h"

#include <QString>
#include <QThread>

#include <optional>
#include <variant>

namespace tessara {

class HomeModel;

class RefreshConnectionInfoThread : public QThread {
    Q_OBJECT
public:
    static constexpr int STEP_TIMEOUT_MSEC = 5000;
    using Device = std::variant<BlueVO, LEBlueVO>;

    RefreshConnectionInfoThread(HomeModel* model, std::optional<Device> current_device,
                                int step_timeout_msec = STEP_TIMEOUT_MSEC, QObject* parent = nullptr);
    ~RefreshConnectionInfoThread() override;

    int step_timeout() const { return step_timeout_; }

signals:
    void status_message_signal(const QString& text);
    void running_signal(bool running);
    void connection_state_signal(const QString& state);
    void connection_state_error_signal(const QString& text);
    void a2dp_codec_signal(const QString& codec);
    void hfp_codec_signal(const QString& codec);
    void avrcp_version_signal(const QString& version);
    void sample_rate_signal(int rate);
    void a2dp_codec_error_signal(const QString& text);
    void hfp_codec_error_signal(const QString& text);
    void avrcp_version_error_signal(const QString& text);
    void sample_rate_error_signal(const QString& text);
    void device_name_address_signal(const QString& name, const QString& address);
    void device_name_address_error_signal(const QString& text);
    void rssi_signal(int rssi);
    void power_signal(int level);
    void spp_ch_signal(int channel);
    void rssi_error_signal(const QString& text);
    void power_error_signal(const QString& text);
    void spp_ch_error_signal(const QString& text);
    void no_blue_signal();

protected:
    void run() override;

private:
    void steps_();

    HomeModel* model_;
    std::optional<Device> current_device_;
    int step_timeout_;
};

}  // namespace tessara
