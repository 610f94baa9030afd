/*
 * Defines the bus constructors, each of which registers the carried types, so they are known to Qt
 * before anything can emit on that bus.
 */
#include "signal_bus/audio_signal_bus.h"
#include "signal_bus/message_widget_signal_bus.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"

#include <mutex>

namespace tessara {
namespace {
// The types the buses carry across threads.
void register_bus_types()
{
    // Buses may be built on different threads; one registers while the others wait for it to
    // finish.
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<DisplayModeEnum>("tessara::DisplayModeEnum");
        qRegisterMetaType<SampleMatrix>("tessara::SampleMatrix");
        qRegisterMetaType<FileFilterList>("tessara::FileFilterList");
    });
}
}  // namespace

ConsoleSignalBus::ConsoleSignalBus()
{
    register_bus_types();
}
MessageWidgetSignalBus::MessageWidgetSignalBus()
{
    register_bus_types();
}
AudioSignalBus::AudioSignalBus()
{
    register_bus_types();
}

}  // namespace tessara
