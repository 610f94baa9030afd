// Identity and calibration memory.

#include "calderix.h"
#include "core/calibration_memory.h"
#include "core/export_guard.h"

using calderix::GuardedExport;
using calderix::SlotExport;
namespace err = calderix::err;

namespace {

// Gives access to the model name, serial number, calibration values and text fields held in device
// memory. Exports with a pointer argument test it first and answer through this helper, which runs
// a constant InvalidPara result under GuardedExport with the export's own name. Otherwise
// SlotExport supplies the slot index and the lambda calls the implementation, which does the
// reading or writing.
int NullPointer(const char* function)
{
    return GuardedExport(function, [] { return err::InvalidPara; });
}

}  // namespace

CALDERIX_API int ReadModel(int DeviceID, char* name)
{
    // The test precedes the slot lookup, so a null name gets the same result for a known and an
    // unknown DeviceID.
    if (name == nullptr) return NullPointer("ReadModel");
    return SlotExport("ReadModel", DeviceID, [&](int index) { return calderix::ReadModelImpl(index, name); });
}

CALDERIX_API int ReadSN(int DeviceID, char* serialNumber)
{
    if (serialNumber == nullptr) return NullPointer("ReadSN");
    return SlotExport("ReadSN", DeviceID, [&](int index) { return calderix::ReadSNImpl(index, serialNumber); });
}

CALDERIX_API int WriteSN(int DeviceID, const char* serialNumber)
{
    // The input string is tested as well as output buffers; its length and content are left to
    // WriteSNImpl.
    if (serialNumber == nullptr) return NullPointer("WriteSN");
    return SlotExport("WriteSN", DeviceID, [&](int index) { return calderix::WriteSNImpl(index, serialNumber); });
}

CALDERIX_API int Refresh_EEPROM(int DeviceID, int keep)
{
    // No pointer is involved, so the call goes straight to the slot lookup; keep is passed on
    // uninterpreted.
    return SlotExport("Refresh_EEPROM", DeviceID, [&](int index) { return calderix::RefreshEepromImpl(index, keep); });
}

CALDERIX_API int Read_Coefficient(int DeviceID, int direction, int channel, double* value)
{
    if (value == nullptr) return NullPointer("Read_Coefficient");
    // Direction comes before channel, and both are int, so a swap would compile and address
    // another entry. For input channel 2 the implementation gets (index, 0, 2, value).
    return SlotExport("Read_Coefficient", DeviceID,
                      [&](int index) { return calderix::ReadCoefficientImpl(index, direction, channel, value); });
}

CALDERIX_API int Write_Coefficient(int DeviceID, int direction, int channel, double value)
{
    // The value is passed by copy, so no null test is needed, unlike in Read_Coefficient. It is
    // not checked for range or NaN here.
    return SlotExport("Write_Coefficient", DeviceID,
                      [&](int index) { return calderix::WriteCoefficientImpl(index, direction, channel, value); });
}

CALDERIX_API int Read_Offset(int DeviceID, int direction, int channel, double* value)
{
    if (value == nullptr) return NullPointer("Read_Offset");
    return SlotExport("Read_Offset", DeviceID,
                      [&](int index) { return calderix::ReadOffsetImpl(index, direction, channel, value); });
}

CALDERIX_API int Write_Offset(int DeviceID, int direction, int channel, double value)
{
    // Takes the same direction and channel order as Read_Offset, so a value can be read back with
    // the same pair.
    return SlotExport("Write_Offset", DeviceID,
                      [&](int index) { return calderix::WriteOffsetImpl(index, direction, channel, value); });
}

CALDERIX_API int Read_User_Info(int DeviceID, char* text)
{
    if (text == nullptr) return NullPointer("Read_User_Info");
    return SlotExport("Read_User_Info", DeviceID, [&](int index) { return calderix::ReadUserInfoImpl(index, text); });
}

CALDERIX_API int Write_User_Info(int DeviceID, const char* text)
{
    if (text == nullptr) return NullPointer("Write_User_Info");
    return SlotExport("Write_User_Info", DeviceID, [&](int index) { return calderix::WriteUserInfoImpl(index, text); });
}

CALDERIX_API int Read_Info(int DeviceID, int field, char* text)
{
    if (text == nullptr) return NullPointer("Read_Info");
    // The field number selects the text and is not checked here, only the pointer is.
    return SlotExport("Read_Info", DeviceID, [&](int index) { return calderix::ReadInfoImpl(index, field, text); });
}

CALDERIX_API int Write_Info(int DeviceID, int field, const char* text)
{
    if (text == nullptr) return NullPointer("Write_Info");
    return SlotExport("Write_Info", DeviceID, [&](int index) { return calderix::WriteInfoImpl(index, field, text); });
}
