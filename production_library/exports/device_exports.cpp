// The device exports: the argument check (null, then unreadable texts),
// then the body.

#include "brennock.h"
#include "core/airoha_burner.h"
#include "core/driver_installer.h"
#include "core/export_guard.h"
#include "core/flash_security.h"
#include "core/qualcomm_burn.h"
#include "core/tx_power_table.h"
#include "vendor/test_flash.h"

using namespace brennock;

// Passes the device calls on to their body functions, most of them through the same steps: null
// test, text test, body, all inside GuardedExport. Each export hands the guard a failure code of
// its own kind, so programming, security and power failures stay distinct. GetAvailablePorts and
// InstallDriver take no texts to test and skip those steps.
BRENNOCK_API int BurnFirmware(const char* deviceId, const char* firmwarePath)
{
    return GuardedExport(code::kProgrammingFailed, [&] {
        if (deviceId == nullptr || firmwarePath == nullptr) return RefuseNullDeviceArgument();
        if (!ReadableTexts({deviceId, firmwarePath})) return RefuseUnreadableDeviceText();
        return BurnFirmwareBody(deviceId, firmwarePath);
    });
}

// The port name is required here, unlike in BurnFirmware, which has no such parameter; a null one
// is refused before any programming starts.
BRENNOCK_API int BurnQualcommFirmware(const char* deviceId, const char* firmwarePath, const char* serialPortName)
{
    return GuardedExport(code::kProgrammingFailed, [&] {
        if (deviceId == nullptr || firmwarePath == nullptr || serialPortName == nullptr) {
            return RefuseNullDeviceArgument();
        }
        if (!ReadableTexts({deviceId, firmwarePath, serialPortName})) return RefuseUnreadableDeviceText();
        return BurnQualcommFirmwareBody(deviceId, firmwarePath, serialPortName);
    });
}

// All three texts are inputs and all are required.
BRENNOCK_API int BurnAirohaFirmware(const char* snInfo, const char* cfgFile, const char* serialPortName)
{
    return GuardedExport(code::kProgrammingFailed, [&] {
        if (snInfo == nullptr || cfgFile == nullptr || serialPortName == nullptr) return RefuseNullDeviceArgument();
        if (!ReadableTexts({snInfo, cfgFile, serialPortName})) return RefuseUnreadableDeviceText();
        return BurnAirohaFirmwareBody(snInfo, cfgFile, serialPortName);
    });
}

// The flash library's port query, passed through unchanged.
BRENNOCK_API int GetAvailablePorts(unsigned short* maxLen, char* ports, char* transports, unsigned short* count)
{
    // No guard and no argument check apply here: the pointers and the result are those of the
    // flash library.
    return flGetAvailablePorts(maxLen, ports, transports, count);
}

BRENNOCK_API int SetLock(const char* deviceId, const char* key)
{
    return GuardedExport(code::kSecurityFailed, [&] {
        if (deviceId == nullptr || key == nullptr) return RefuseNullDeviceArgument();
        if (!ReadableTexts({deviceId, key})) return RefuseUnreadableDeviceText();
        return SetLockBody(deviceId, key);
    });
}

BRENNOCK_API int InstallDriver(void)
{
    // The qualified name is needed: with the using directive above, a plain InstallDriver could
    // also mean this export.
    return GuardedExport(code::kFailed, [] { return brennock::InstallDriver(); });
}

// powerLevel is not range-checked. Levels 1 to 7 pick a fixed row for the table's row 8, and any
// other value gives the top row.
BRENNOCK_API int SetTxPower(const char* deviceId, int powerLevel)
{
    return GuardedExport(code::kTxPowerWriteFailed, [&] {
        if (deviceId == nullptr) return RefuseNullDeviceArgument();
        if (!ReadableTexts({deviceId})) return RefuseUnreadableDeviceText();
        return SetTxPowerBody(deviceId, powerLevel);
    });
}

BRENNOCK_API int GetTxPower(const char* deviceId, int* dBm)
{
    return GuardedExport(code::kTxPowerReadFailed, [&] {
        // dBm is required because the body writes and reads through it. Its value counts only when
        // the result is success; after a failed read it may be unchanged or kUnreadableDbm.
        if (deviceId == nullptr || dBm == nullptr) return RefuseNullDeviceArgument();
        if (!ReadableTexts({deviceId})) return RefuseUnreadableDeviceText();
        return GetTxPowerBody(deviceId, dBm);
    });
}
