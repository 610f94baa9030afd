#include "utils/app_settings.h"

namespace tessara {

std::unique_ptr<QSettings> app_settings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tessara"),
                                       QStringLiteral("Tessara"));
}

QString support_email()
{
    return app_settings()->value(QStringLiteral("support/email"), QStringLiteral("support@quorlix.com")).toString();
}

}  // namespace tessara
