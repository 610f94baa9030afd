/*
 * Finds the dongle, opens its flash, stores the security key and then enables security. Discovery
 * and open failures return their own codes unchanged.
 */
#include "core/flash_security.h"

#include "core/dongle_log.h"
#include "core/library.h"
#include "core/qualcomm_burn.h"
#include "core/qualcomm_discovery.h"
#include "core/result_codes.h"
#include "vendor/test_flash.h"

namespace brennock {

int SetLockBody(const char* deviceId, const char* key)
{
    // The flag covers a single export call, so it is cleared before discovery.
    State().bDriverInstalled = 0;
    const int found = DiscoverDevice(deviceId);
    if (found != code::kSuccess) {
        WriteDongleLog("搜索设备失败");
        return found;
    }
    const int opened = OpenFlashDevice();
    if (opened != code::kSuccess) return opened;
    // Failures from here on are kept in result instead of returned, so flClose runs once on each
    // path after a successful open.
    int result = code::kSuccess;
    // A key the flash refused is never followed by switching security on.
    if (flSetSecurityKey(key) != 0) {
        WriteDongleLog("写入安全密钥失败");
        result = code::kSecurityFailed;
    } else if (flEnableSecurity(1) != 0) {
        WriteDongleLog("启用加密失败");
        result = code::kSecurityFailed;
    }
    flClose();
    return result;
}

}  // namespace brennock
