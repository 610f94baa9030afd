#pragma once
// The worker that reads the general connection settings of a dongle (AVRCP
// version, Class of Device, mode, the three profile states) through the
// connection-settings model, reporting each step, then hands over the record.
// A stop request is honoured before each read; a read under way ends by its
// own time-out.

#include <QMetaType>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

namespace tessara {

class ConnectSettingModel;
class ZoltenQAPI;

/// The result of a general fetch; an empty field was not read or not given.
struct GeneralSetDict {
    std::optional<int> vol;
    std::optional<double> avrcp_version;
    std::optional<QString> search_class_of_device;
    std::optional<bool> a2dp_profile_status;
    std::optional<bool> hfp_profile_status;
    std::optional<bool> avrcp_profile_status;
    std::optional<int> avrcp_connection_delay;
    std::optional<QString> mode;

    /// Whether any field holds a value (false counts, -1 and "" do not).
    bool any_present() const;
};

class GetGeneralSetThread : public QThread {
    Q_OBJECT

public:
    /// Only `model` is used for the reads; the worker keeps its share, so a
    /// worker left running by its window still reads through a live model.
    GetGeneralSetThread(ZoltenQAPI* api, std::shared_ptr<ConnectSettingModel> model, QObject* parent = nullptr);

    /// Asks the worker to stop before its next read.
    void request_stop() { stop_.store(true); }

signals:
    void general_set_signal(const tessara::GeneralSetDict& record);
    void is_running(bool running);
    void progress_signal(const QString& text);

protected:
    void run() override;

private:
    ZoltenQAPI* api_;
    std::shared_ptr<ConnectSettingModel> model_;
    std::atomic_bool stop_{false};
};

}  // namespace tessara

Q_DECLARE_METATYPE(tessara::GeneralSetDict)
