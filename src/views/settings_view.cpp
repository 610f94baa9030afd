/*
 * Builds the settings window from its generated form, sets the program icon when the logo file
 * exists, and hands out its check box.
 */
#include "views/settings_view.h"

#include "cores/paths.h"

#include "ui_settings.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QIcon>

namespace tessara {

SettingsView::SettingsView(QWidget* parent) : QWidget(parent), ui_(std::make_unique<ui_settings::Ui_Form>())
{
    ui_->setupUi(this);
    const QString logo = paths::LOGO_FILE();
    if (QFileInfo::exists(logo)) {
        setWindowIcon(QIcon(logo));
    }
}

// Needs the complete Ui_Form, which only ui_settings.h provides.
SettingsView::~SettingsView() = default;

QCheckBox* SettingsView::get_top_window_cb() const
{
    return ui_->checkBox;
}

}  // namespace tessara
