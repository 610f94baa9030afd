#pragma once
// Short ways to the loaded library's state of one slot.

#include "core/device_tables.h"
#include "core/library.h"

namespace calderix {

inline DeviceSlot& SlotOf(int DeviceIndex)
{
    return Tables().Slot(DeviceIndex);
}

inline int ModelOf(int DeviceIndex)
{
    return SlotOf(DeviceIndex).ModelCode.load();
}

inline int BoardOf(int DeviceIndex)
{
    return SlotOf(DeviceIndex).BoardVersion.load();
}

/// An entry of the slot's DeviceSlotConfig.
inline int ConfigOf(int DeviceIndex, int entry)
{
    return SlotOf(DeviceIndex).DeviceSlotConfig[static_cast<std::size_t>(entry)].load();
}

}  // namespace calderix
