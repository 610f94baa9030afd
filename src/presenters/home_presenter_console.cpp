// The main window's console options, send modes, AVRCP key counters, the
// sample rate the dongle reports on its own, and the quick-command files.

#include "presenters/home_presenter.h"

namespace tessara {

void HomePresenter::_connect_console_signals() {}

void HomePresenter::_avrcp_message_received(const QString& /*text*/, DisplayModeEnum /*mode*/) {}

void HomePresenter::_samplerate_received(const QString& /*text*/, DisplayModeEnum /*mode*/) {}

}  // namespace tessara
