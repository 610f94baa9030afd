// The register exports.  WriteRegister and ReadRegister take the DeviceIndex
// itself, WriteRegisterByID a DeviceID.

#include "calderix.h"
#include "core/error_codes.h"
#include "core/export_guard.h"
#include "core/register_protocol.h"

using calderix::GuardedExport;
namespace err = calderix::err;

// Forwards register access under GuardedExport. Two calls take the slot number and one a DeviceID;
// all are int, so the compiler cannot catch a mix-up, and the implementation called decides how
// the number is read.
CALDERIX_API int WriteRegister(int DeviceIndex, unsigned short address, unsigned short value)
{
    return GuardedExport("WriteRegister", [&] { return calderix::WriteRegisterInSlot(DeviceIndex, address, value); });
}

CALDERIX_API int ReadRegister(int DeviceIndex, unsigned short address, unsigned short* value)
{
    return GuardedExport("ReadRegister", [&] {
        // A null value is refused before ReadRegisterInSlot is called.
        return value == nullptr ? err::InvalidPara : calderix::ReadRegisterInSlot(DeviceIndex, address, value);
    });
}

CALDERIX_API int WriteRegisterByID(int DeviceID, unsigned short address, unsigned short value)
{
    return GuardedExport("WriteRegisterByID",
                         [&] { return calderix::WriteRegisterByDeviceID(DeviceID, address, value); });
}
