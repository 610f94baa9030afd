/*
 * Gives the BLE tool its own console bus, so its signals do not reach receivers connected only to
 * the main window family's.
 */
#pragma once
#include "signal_bus/console_signal_bus.h"
#include "utils/singleton.h"

namespace tessara {

/// Events of the BLE tool.
class NormalBLEWidgetSignalBus final : public ConsoleSignalBus {
    Q_OBJECT
public:
    static NormalBLEWidgetSignalBus& instance() { return singleton<NormalBLEWidgetSignalBus>(); }

private:
    template <typename T>
    friend T& tessara::singleton();
    NormalBLEWidgetSignalBus() = default;
};

}  // namespace tessara
