// The device exports: enumeration, names, open and close.

#include "calderix.h"
#include "core/devices.h"
#include "core/error_codes.h"
#include "core/export_guard.h"

using calderix::GuardedExport;
namespace err = calderix::err;

// Forwards device discovery, opening and closing to the implementation under GuardedExport. No
// slot lookup happens here: the DeviceID goes on as the caller gave it. Output pointers are tested
// inside the guarded lambda, ahead of the implementation call.
CALDERIX_API int GetUsbDeviceCount(int* count)
{
    return GuardedExport("GetUsbDeviceCount",
                         [&] { return count == nullptr ? err::InvalidPara : calderix::GetUsbDeviceCountImpl(count); });
}

CALDERIX_API int GetUsbDeviceName(int DeviceID, char* name)
{
    return GuardedExport("GetUsbDeviceName", [&] {
        // Only the chosen side of the conditional is evaluated, so a null name never reaches
        // GetUsbDeviceNameImpl.
        return name == nullptr ? err::InvalidPara : calderix::GetUsbDeviceNameImpl(DeviceID, name);
    });
}

CALDERIX_API int OpenDevice(int DeviceID)
{
    return GuardedExport("OpenDevice", [&] { return calderix::OpenDeviceImpl(DeviceID); });
}

CALDERIX_API int CloseDevice(int DeviceID)
{
    return GuardedExport("CloseDevice", [&] { return calderix::CloseDeviceImpl(DeviceID); });
}

// Supplies the DeviceIndex that WriteRegister or Get_AO_ErrCnt takes instead of a DeviceID.
CALDERIX_API int GetDeviceIndexFromID(int DeviceID, int* DeviceIndex)
{
    return GuardedExport("GetDeviceIndexFromID", [&] {
        return DeviceIndex == nullptr ? err::InvalidPara : calderix::GetDeviceIndexFromIDImpl(DeviceID, DeviceIndex);
    });
}
