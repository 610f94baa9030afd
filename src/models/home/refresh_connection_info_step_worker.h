#pragma once
// One fact of the Bluetooth connection per slot: each slot runs one model
// query and emits exactly one signal, its value or its error text.  Made by
// the refresh runners, one per step, on a thread of the step's own.

#include <QObject>
#include <QString>

namespace tessara {

class HomeModel;

class RefreshConnectionInfoStepWorker : public QObject {
    Q_OBJECT
public:
    explicit RefreshConnectionInfoStepWorker(HomeModel* model, QObject* parent = nullptr);

public slots:
    void refresh_device_name_address();
    void refresh_connection_state();
    void refresh_a2dp_codec();
    void refresh_hfp_codec();
    void refresh_avrcp_version();
    void refresh_sample_rate();
    void refresh_rssi();
    void refresh_power();
    void refresh_spp_channel();

signals:
    /// The name first, then the address; empty texts count as a value.
    void device_name_address_signal(const QString& name, const QString& address);
    void device_name_address_error_signal(const QString& text);
    void connection_state_signal(const QString& state);
    void connection_state_error_signal(const QString& text);
    void a2dp_codec_signal(const QString& codec);
    void a2dp_codec_error_signal(const QString& text);
    void hfp_codec_signal(const QString& codec);
    void hfp_codec_error_signal(const QString& text);
    void avrcp_version_signal(const QString& version);
    void avrcp_version_error_signal(const QString& text);
    void sample_rate_signal(int rate);
    void sample_rate_error_signal(const QString& text);
    void rssi_signal(int rssi);
    void rssi_error_signal(const QString& text);
    void power_signal(int level);
    void power_error_signal(const QString& text);
    void spp_ch_signal(int channel);
    void spp_ch_error_signal(const QString& text);

private:
    HomeModel* model_;
};

}  // namespace tessara
