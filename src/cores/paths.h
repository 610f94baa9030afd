#pragma once
// Paths of the program's own files.  All are absolute, built from the
// program's root folder: the folder of the executable, or the folder named by
// the environment variable TESSARA_ROOT when it is set (tests run the program
// in a folder of their own that way).

#include <QString>

namespace tessara::paths {

QString PROJECT_DIR();
QString ASSETS_DIR();
QString DEPENDENCES_DIR();
QString LOGO_FILE();
QString BLE_LOGO_FILE();
QString DEAFULE_CMD_FILE();
QString DEAFULE_ZARVO_CMD_FILE();
/// The Calderix library: "libCalderix.so" here ("Calderix.dll" on Windows).
QString WAV_DLL_FILE();
/// The firmware upgrade tool: "upgrade" here ("upgrade.exe" on Windows).
QString EQUIPMENT_UPGRADE_EXE_FILE();
QString LOG_FILE();
QString DB_FILE();

/// File names, as delivered.
inline constexpr const char* kLogoFileName = "logo.ico";
inline constexpr const char* kBleLogoFileName = "BLELogo.ico";
inline constexpr const char* kDefaultCmdFileName = "default_cmd.json";
inline constexpr const char* kDefaultZarvoCmdFileName = "default_zarvo_cmd.json";
inline constexpr const char* kWavDllWindowsName = "Calderix.dll";
inline constexpr const char* kWavDllLinuxName = "libCalderix.so";
inline constexpr const char* kUpgradeWindowsName = "upgrade.exe";
inline constexpr const char* kUpgradeLinuxName = "upgrade";
inline constexpr const char* kLogFileName = "log.log";
inline constexpr const char* kDbFileName = "ble_devices.db";

}  // namespace tessara::paths
