/*
 * Stores one text per state and shows the matching one after each state change made through this
 * class's own methods.
 */
#include "widgets/toggle_button.h"

namespace tessara {

ToggleButton::ToggleButton(QWidget* parent) : QPushButton(parent)
{
    setCheckable(true);
}

void ToggleButton::setText(const QString& text, bool rename)
{
    if (rename) {
        uncheck_text_ = text;
        checked_text_ = text;
    }
    QPushButton::setText(text);
}

void ToggleButton::set_uncheck_text(const QString& text)
{
    uncheck_text_ = text;
    // While checked, the new text is only stored: a button showing "Stop" keeps it until it is
    // unchecked.
    if (!isChecked()) {
        setText(text, false);
    }
}

void ToggleButton::set_checked_text(const QString& text)
{
    checked_text_ = text;
    if (isChecked()) {
        setText(text, false);
    }
}

void ToggleButton::set_checked()
{
    setChecked(true);
    setText(checked_text_, false);
}

void ToggleButton::set_unchecked()
{
    setChecked(false);
    setText(uncheck_text_, false);
}

void ToggleButton::nextCheckState()
{
    setChecked(!isChecked());
    show_state_text();
}

void ToggleButton::show_state_text()
{
    // Passing false matters, since renaming would overwrite both stored texts with the shown one.
    setText(isChecked() ? checked_text_ : uncheck_text_, false);
}

}  // namespace tessara
