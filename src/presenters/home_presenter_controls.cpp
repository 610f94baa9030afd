// The main window's profile, volume, microphone gain and audio controls.

#include "presenters/home_presenter.h"

namespace tessara {

void HomePresenter::_connect_control_signals() {}

}  // namespace tessara
