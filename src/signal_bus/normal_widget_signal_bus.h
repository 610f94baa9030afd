#pragma once
#include "signal_bus/console_signal_bus.h"
#include "utils/singleton.h"

namespace tessara {

/// Events of the main window and the tool windows opened from it.
class NormalWidgetSignalBus final : public ConsoleSignalBus {
    Q_OBJECT
public:
    static NormalWidgetSignalBus& instance() { return singleton<NormalWidgetSignalBus>(); }

private:
    template <typename T>
    friend T& tessara::singleton();
    NormalWidgetSignalBus() = default;
};

}  // namespace tessara
