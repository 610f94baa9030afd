#pragma once
// The program's own settings (a per-user file; see QSettings).  Keys:
//   support/email   address named in the start-up error box
//   audio/host_api  sound devices are those of the first host API whose name
//                   contains this text ("ALSA" here; "WASAPI" on Windows)
//   le/broadcast_code  the broadcast code the LE settings window opens with

#include <QSettings>
#include <QString>

#include <memory>

namespace tessara {

/// A settings object for the calling thread's use.
std::unique_ptr<QSettings> app_settings();

/// The support address shown when the program cannot start.
QString support_email();

/// The host API whose sound devices the audio engine lists and opens.
QString sound_host_api();

/// The broadcast code the LE settings window shows before a sync.
QString le_broadcast_code();

}  // namespace tessara
