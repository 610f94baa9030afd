/*
 * Builds the LE settings window from its generated form and hands out the form's widgets one by
 * one. The constructor does all the work; afterwards the window only returns pointers, which stay
 * owned by the window and are valid as long as it lives.
 */
#include "views/le_view.h"

#include "cores/paths.h"

#include "ui_le.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QIcon>

namespace tessara {

LEView::LEView(QWidget* parent) : QWidget(parent), ui_(std::make_unique<ui_le::Ui_Form>())
{
    // Creates the widgets, so it has to run before anything reads a member of ui_.
    ui_->setupUi(this);
    const QString logo = paths::LOGO_FILE();
    if (QFileInfo::exists(logo)) {
        setWindowIcon(QIcon(logo));
    }
    // The window is the group's parent and deletes it; the group itself does not own the radio
    // buttons.
    _mode_group = new QButtonGroup(this);
    _mode_group->setExclusive(true);
    _mode_group->addButton(ui_->radioButton);
    _mode_group->addButton(ui_->radioButton_2);
    _mode_group->addButton(ui_->radioButton_3);
}

// Defined here because unique_ptr needs the complete Ui_Form to delete it, and the header only
// declares that type.
LEView::~LEView() = default;

QRadioButton* LEView::get_normal_mode_radio_btn() const
{
    return ui_->radioButton;
}

QRadioButton* LEView::get_game_mode_radio_btn() const
{
    return ui_->radioButton_2;
}

QRadioButton* LEView::get_broadcast_mode_radio_btn() const
{
    return ui_->radioButton_3;
}

QLineEdit* LEView::get_broadcast_id_lineedit() const
{
    return ui_->lineEdit_7;
}

QLineEdit* LEView::get_broadcast_password_lineedit() const
{
    return ui_->lineEdit_4;
}

QSpinBox* LEView::get_unicast_volume_spinbox() const
{
    return ui_->spinBox;
}

QLineEdit* LEView::get_broadcast_name_lineedit() const
{
    return ui_->lineEdit_6;
}

QLineEdit* LEView::get_broadcast_sid_lineedit() const
{
    return ui_->lineEdit_5;
}

QPushButton* LEView::get_sync_btn() const
{
    return ui_->pushButton_3;
}

QPushButton* LEView::get_apply_btn() const
{
    return ui_->pushButton;
}

QPushButton* LEView::get_cancel_btn() const
{
    return ui_->pushButton_2;
}

}  // namespace tessara
