// The main window's connection refresh and its single status queries.

#include "presenters/home_presenter.h"

namespace tessara {

void HomePresenter::_connect_refresh_signals() {}

}  // namespace tessara
