#pragma once
// A checkable push button that shows one text while unchecked and another
// while checked, whether the state changes by a click or by a call.

#include <QPushButton>
#include <QString>

namespace tessara {

class ToggleButton : public QPushButton {
    Q_OBJECT
public:
    explicit ToggleButton(QWidget* parent = nullptr);

    /// Shows `text`.  With `rename` it also becomes both the unchecked and the
    /// checked text; without, it is only shown until the next state change.
    /// Hides QAbstractButton::setText, so it works through a ToggleButton*.
    void setText(const QString& text, bool rename = true);
    /// Stores the unchecked text and shows it while the button is unchecked.
    void set_uncheck_text(const QString& text);
    /// Stores the checked text and shows it while the button is checked.
    void set_checked_text(const QString& text);
    /// Checks the button (toggled(true) if it was unchecked), then shows the
    /// checked text.
    void set_checked();
    /// Unchecks the button (toggled(false) if it was checked), then shows the
    /// unchecked text.
    void set_unchecked();

    const QString& uncheck_text() const { return uncheck_text_; }
    const QString& checked_text() const { return checked_text_; }

protected:
    /// A user's click: flips the state, then shows the text of the state the
    /// button is in afterwards (a toggled handler may have flipped it back).
    void nextCheckState() override;

private:
    void show_state_text();

    QString uncheck_text_;
    QString checked_text_;
};

}  // namespace tessara
