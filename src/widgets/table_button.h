#pragma once
// The send button of a quick-command row (and, restyled, the codec table's
// "Edit" button).  It never stays drawn pressed: the pressed look goes after
// every release, on focus loss and when the pointer leaves it.

#include <QPushButton>

namespace tessara {

class TableButton : public QPushButton {
    Q_OBJECT
public:
    explicit TableButton(const QString& text, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

}  // namespace tessara
