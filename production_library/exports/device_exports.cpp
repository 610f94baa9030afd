// The device exports.  Work that this version of the library does not carry
// yet ends, after the argument check, in the export's own failure value.

#include "brennock.h"
#include "core/driver_installer.h"
#include "core/export_guard.h"
#include "vendor/test_flash.h"

using namespace brennock;

BRENNOCK_API int BurnFirmware(const char* deviceId, const char* firmwarePath)
{
    return GuardedExport(code::kProgrammingFailed, [&] {
        if (deviceId == nullptr || firmwarePath == nullptr) return RefuseNullDeviceArgument();
        return code::kProgrammingFailed;
    });
}

BRENNOCK_API int BurnQualcommFirmware(const char* deviceId, const char* firmwarePath, const char* serialPortName)
{
    return GuardedExport(code::kProgrammingFailed, [&] {
        if (deviceId == nullptr || firmwarePath == nullptr || serialPortName == nullptr) {
            return RefuseNullDeviceArgument();
        }
        return code::kProgrammingFailed;
    });
}

BRENNOCK_API int BurnAirohaFirmware(const char* snInfo, const char* cfgFile, const char* serialPortName)
{
    return GuardedExport(code::kProgrammingFailed, [&] {
        if (snInfo == nullptr || cfgFile == nullptr || serialPortName == nullptr) return RefuseNullDeviceArgument();
        return code::kProgrammingFailed;
    });
}

// The flash library's port query, passed through unchanged.
BRENNOCK_API int GetAvailablePorts(unsigned short* maxLen, char* ports, char* transports, unsigned short* count)
{
    return flGetAvailablePorts(maxLen, ports, transports, count);
}

BRENNOCK_API int SetLock(const char* deviceId, const char* key)
{
    return GuardedExport(code::kSecurityFailed, [&] {
        if (deviceId == nullptr || key == nullptr) return RefuseNullDeviceArgument();
        return code::kSecurityFailed;
    });
}

BRENNOCK_API int InstallDriver(void)
{
    return GuardedExport(code::kFailed, [] { return brennock::InstallDriver(); });
}

BRENNOCK_API int SetTxPower(const char* deviceId, int powerLevel)
{
    (void)powerLevel;
    return GuardedExport(code::kTxPowerWriteFailed, [&] {
        if (deviceId == nullptr) return RefuseNullDeviceArgument();
        return code::kTxPowerWriteFailed;
    });
}

BRENNOCK_API int GetTxPower(const char* deviceId, int* dBm)
{
    return GuardedExport(code::kTxPowerReadFailed, [&] {
        if (deviceId == nullptr || dBm == nullptr) return RefuseNullDeviceArgument();
        return code::kTxPowerReadFailed;
    });
}
