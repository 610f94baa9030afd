#pragma once
// Publishes the received lines that are shown to the user on both console
// buses, in Codes mode.

#include "common/serial/data_distributor.h"

#include <QObject>
#include <QString>

namespace tessara {

class NormalWidgetSignalBus;
class NormalBLEWidgetSignalBus;

class PollingHandler : public QObject {
    Q_OBJECT
public:
    explicit PollingHandler(QObject* parent = nullptr);

    /// Shown: emitted as a received line on NormalWidgetSignalBus, then on
    /// NormalBLEWidgetSignalBus.  Hidden: only logged at debug level.
    void process_data_with_flag(const DistributedLine& line);
    void process_data_with_flag(const QString& line, bool show_to_user = true);
    /// The same with `default_show`.
    void process_data(const QString& line);

    bool default_show = true;

private:
    NormalWidgetSignalBus& normal_bus_;
    NormalBLEWidgetSignalBus& ble_bus_;
};

}  // namespace tessara
