#pragma once
// Keeps a set of toggle buttons mutually exclusive: when one member becomes
// checked, every other member is unchecked through its ordinary uncheck path,
// so their handlers run as if the user had unchecked them.

#include <QList>
#include <QObject>
#include <QPointer>

namespace tessara {

class ToggleButton;

class ButtonMutualExclusion : public QObject {
    Q_OBJECT
public:
    /// The window that makes the group is its parent and keeps it for the
    /// window's life; the group does not own its members.
    explicit ButtonMutualExclusion(QObject* parent = nullptr);

    /// Appends a button not yet in the group and reacts to its toggled(true).
    /// Make the group before the window's own handlers connect, so the others
    /// are unchecked before the clicked member's handlers run.
    void add_button(ToggleButton* button);
    /// Takes a member out and cuts every connection of its toggled signal,
    /// the window's own handlers included.  Non-members are ignored.
    void remove_button(ToggleButton* button);
    /// When `button` is a checked member, unchecks every other member in
    /// group order.
    void update_other_buttons(ToggleButton* button);

    QList<ToggleButton*> buttons() const;

private:
    QList<QPointer<ToggleButton>> buttons_;
};

}  // namespace tessara
