#pragma once
// The settings window's model.  The one option of the window is not stored:
// every run starts with it off, so the model holds nothing.

namespace tessara {

class SettingsModel {};

}  // namespace tessara
