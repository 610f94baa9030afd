#pragma once
// A flat push button for table cells that never keeps its pressed look: it
// drops it after a release, when it loses focus and when the pointer leaves.

#include <QPushButton>

namespace tessara {

class _TableButton : public QPushButton {
    Q_OBJECT

public:
    explicit _TableButton(const QString& text, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

}  // namespace tessara
