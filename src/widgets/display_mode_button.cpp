/*
 * Builds a popup with one entry per display mode and keeps the current mode in step with the
 * entries' look. A click on an entry and a call to set_current_mode both end in
 * _on_action_triggered, which restyles the entries, hides the popup and emits mode_selected last,
 * so that a handler already reads the new mode.
 */
#include "widgets/display_mode_button.h"

#include "cores/errors.h"
#include "widgets/menu_label.h"

#include <QMenu>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace tessara {

DisplayModeButton::DisplayModeButton(QWidget* parent) : QToolButton(parent), menu_(std::make_unique<QMenu>())
{
    for (DisplayModeEnum mode : display_modes()) {
        _add_centered_action(mode);
    }
    connect(this, &QToolButton::clicked, this, &DisplayModeButton::_show_menu);
}

DisplayModeButton::~DisplayModeButton() = default;

void DisplayModeButton::_add_centered_action(DisplayModeEnum mode)
{
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 3, 0, 3);
    auto* label = new MenuLabel(mode, container);
    label->set_is_selected(mode == DisplayModeEnum::Normal);
    layout->addWidget(label);
    entries_.append(label);
    connect(label, &MenuLabel::clicked, this, &DisplayModeButton::_on_action_triggered);

    auto* action = new QWidgetAction(this);
    // The action takes ownership of the container and the button owns the action, so nothing here
    // is deleted by hand.
    action->setDefaultWidget(container);
    menu_->addAction(action);
}

void DisplayModeButton::_show_menu()
{
    const QPoint top_centre = mapToGlobal(QPoint(rect().center().x(), rect().top()));
    const QSize preferred = menu_->sizeHint();
    // Centres the popup on the button and puts it directly above: with the top centre at (500,
    // 700) and a 120 x 90 popup, it opens at (440, 610).
    const int x = static_cast<int>(top_centre.x() - preferred.width() / 2.0);
    const int y = top_centre.y() - preferred.height();
    menu_->popup(QPoint(x, y));
}

void DisplayModeButton::set_current_mode(DisplayModeEnum mode)
{
    if (!display_modes().contains(mode)) {
        throw InvalidValueError("mode must be DisplayModeEnum type");
    }
    _on_action_triggered(mode);
}

void DisplayModeButton::_on_action_triggered(DisplayModeEnum mode)
{
    for (MenuLabel* entry : entries_) {
        const bool picked = entry->mode() == mode;
        entry->set_is_selected(picked);
        if (picked) {
            current_mode_ = mode;
        }
    }
    menu_->hide();
    emit mode_selected(mode);
}

}  // namespace tessara
