/*
 * Works out where the program's own files live by joining fixed names onto a root folder.
 * PROJECT_DIR finds that root afresh on each call, and the other functions build on it, either
 * directly or through DEPENDENCES_DIR. They only compose text and do not check that a file exists.
 */
#include "cores/paths.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>

namespace tessara::paths {
namespace {
QString join(const QString& folder, const char* name)
{
    return QDir(folder).filePath(QString::fromUtf8(name));
}
}  // namespace

QString PROJECT_DIR()
{
    // An empty TESSARA_ROOT counts as unset. A relative value is resolved against the current
    // directory at the time of the call, so later results can move if that directory changes.
    if (const char* root = std::getenv("TESSARA_ROOT"); root != nullptr && *root != '\0') {
        return QDir(QString::fromLocal8Bit(root)).absolutePath();
    }
#ifdef Q_OS_WIN
    return QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
#else
    // Known before the application object exists.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
#endif
}

QString ASSETS_DIR()
{
    return join(PROJECT_DIR(), "assets");
}
QString DEPENDENCES_DIR()
{
    return join(PROJECT_DIR(), "dependences");
}
QString LOGO_FILE()
{
    return join(DEPENDENCES_DIR(), kLogoFileName);
}
QString BLE_LOGO_FILE()
{
    return join(DEPENDENCES_DIR(), kBleLogoFileName);
}
QString DEAFULE_CMD_FILE()
{
    return join(DEPENDENCES_DIR(), kDefaultCmdFileName);
}
QString DEAFULE_ZARVO_CMD_FILE()
{
    return join(DEPENDENCES_DIR(), kDefaultZarvoCmdFileName);
}

QString WAV_DLL_FILE()
{
#ifdef Q_OS_WIN
    return join(DEPENDENCES_DIR(), kWavDllWindowsName);
#else
    return join(DEPENDENCES_DIR(), kWavDllLinuxName);
#endif
}

QString EQUIPMENT_UPGRADE_EXE_FILE()
{
#ifdef Q_OS_WIN
    return join(DEPENDENCES_DIR(), kUpgradeWindowsName);
#else
    return join(DEPENDENCES_DIR(), kUpgradeLinuxName);
#endif
}

QString LOG_FILE()
{
    return join(PROJECT_DIR(), kLogFileName);
}
QString DB_FILE()
{
    return join(PROJECT_DIR(), kDbFileName);
}

}  // namespace tessara::paths
