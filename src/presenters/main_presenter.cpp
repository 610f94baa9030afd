#include "presenters/main_presenter.h"

#include "cores/paths.h"
#include "cores/version.h"
#include "widgets/message_widget.h"

#include <QIcon>

namespace tessara {

MainPresenter::MainPresenter()
    : message_widget_(&MessageWidget::instance()), main_window_(std::make_unique<QMainWindow>())
{
    main_window_->setWindowIcon(QIcon(paths::LOGO_FILE()));
    main_window_->resize(1280, 800);
    main_window_->setWindowTitle(product_name + QLatin1Char(' ') + version);
}

MainPresenter::~MainPresenter() = default;

void MainPresenter::show()
{
    main_window_->show();
}

}  // namespace tessara
