#include "presenters/main_presenter.h"

#include "cores/version.h"
#include "views/home_view.h"
#include "widgets/message_widget.h"

namespace tessara {

MainPresenter::MainPresenter() : message_widget_(&MessageWidget::instance()), main_window_(std::make_unique<HomeView>())
{
    main_window_->setWindowTitle(product_name + QLatin1Char(' ') + version);
}

MainPresenter::~MainPresenter() = default;

void MainPresenter::show()
{
    main_window_->show();
}

}  // namespace tessara
