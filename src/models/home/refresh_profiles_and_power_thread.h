#pragma once
// The profile refresh run right after a dongle has been chosen: the codecs,
// the sample rate, the AVRCP version and the SPP channel, step by step as
// in the full refresh.  A runner runs once.

#include <QString>
#include <QThread>

namespace tessara {

class HomeModel;

class RefreshProfilesAndPowerThread : public QThread {
    Q_OBJECT
public:
    static constexpr int STEP_TIMEOUT_MSEC = 5000;

    explicit RefreshProfilesAndPowerThread(HomeModel* model, int step_timeout_msec = STEP_TIMEOUT_MSEC,
                                           QObject* parent = nullptr);
    ~RefreshProfilesAndPowerThread() override;

signals:
    void running_signal(bool running);
    void status_message_signal(const QString& text);
    void a2dp_codec_signal(const QString& codec);
    void hfp_codec_signal(const QString& codec);
    void avrcp_version_signal(const QString& version);
    void sample_rate_signal(int rate);
    void spp_ch_signal(int channel);
    void a2dp_codec_error_signal(const QString& text);
    void hfp_codec_error_signal(const QString& text);
    void avrcp_version_error_signal(const QString& text);
    void sample_rate_error_signal(const QString& text);
    void spp_ch_error_signal(const QString& text);

protected:
    void run() override;

private:
    HomeModel* model_;
    int step_timeout_;
};

}  // namespace tessara
