#pragma once
// The program's own settings (a per-user file; see QSettings).  Keys:
//   support/email   address named in the start-up error box

#include <QSettings>
#include <QString>

#include <memory>

namespace tessara {

/// A settings object for the calling thread's use.
std::unique_ptr<QSettings> app_settings();

/// The support address shown when the program cannot start.
QString support_email();

}  // namespace tessara
