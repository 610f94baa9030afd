/*
 * Reads the program's settings through a fresh QSettings object on each call, with a built-in
 * default for each key read here.
 */
#include "utils/app_settings.h"

namespace tessara {

std::unique_ptr<QSettings> app_settings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tessara"),
                                       QStringLiteral("Tessara"));
}

QString support_email()
{
    // The default applies only while the key is absent; a key stored with an empty value gives an
    // empty text.
    return app_settings()->value(QStringLiteral("support/email"), QStringLiteral("support@quorlix.com")).toString();
}

QString sound_host_api()
{
#ifdef Q_OS_WIN
    const QString fallback = QStringLiteral("WASAPI");
#else
    const QString fallback = QStringLiteral("ALSA");
#endif
    return app_settings()->value(QStringLiteral("audio/host_api"), fallback).toString();
}

QString le_broadcast_code()
{
    return app_settings()->value(QStringLiteral("le/broadcast_code"), QStringLiteral("41860295")).toString();
}

}  // namespace tessara
