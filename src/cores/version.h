#pragma once
#include <QString>

namespace tessara {
/// The version text shown in the main window's title bar.
inline const QString version = QStringLiteral("v1.49.1.1");
/// The product name, shown before the version.
inline const QString product_name = QStringLiteral("Tessara");
}  // namespace tessara
