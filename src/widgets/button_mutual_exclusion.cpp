/*
 * Unchecks the other toggle buttons of a group when one becomes checked. Each added button's
 * toggled signal leads to update_other_buttons, which walks the members; a toggled(false) is
 * ignored, so the unchecking starts no further round. Members are held as QPointer, so a destroyed
 * button leaves a null entry that the loops skip.
 */
#include "widgets/button_mutual_exclusion.h"

#include "widgets/toggle_button.h"

namespace tessara {

ButtonMutualExclusion::ButtonMutualExclusion(QObject* parent) : QObject(parent) {}

void ButtonMutualExclusion::add_button(ToggleButton* button)
{
    // A second connection for the same button would run the unchecking twice per toggle.
    if (button == nullptr || buttons_.contains(button)) {
        return;
    }
    buttons_.append(button);
    connect(button, &ToggleButton::toggled, this, [this, button](bool checked) {
        if (checked) {
            update_other_buttons(button);
        }
    });
}

void ButtonMutualExclusion::remove_button(ToggleButton* button)
{
    if (button == nullptr || !buttons_.contains(button)) {
        return;
    }
    buttons_.removeAll(button);
    disconnect(button, &ToggleButton::toggled, nullptr, nullptr);
}

void ButtonMutualExclusion::update_other_buttons(ToggleButton* button)
{
    if (button == nullptr || !buttons_.contains(button) || !button->isChecked()) {
        return;
    }
    // A copy: a member's handler may change the group while it runs.
    const QList<QPointer<ToggleButton>> members = buttons_;
    for (const QPointer<ToggleButton>& other : members) {
        // Tested at each step, because a handler run by an earlier uncheck may have destroyed this
        // button.
        if (other && other != button) {
            other->set_unchecked();
        }
    }
}

QList<ToggleButton*> ButtonMutualExclusion::buttons() const
{
    QList<ToggleButton*> members;
    for (const QPointer<ToggleButton>& button : buttons_) {
        if (button) {
            members.append(button.data());
        }
    }
    return members;
}

}  // namespace tessara
