#pragma once
// A check box centred in a table cell.  Its state is set before its change
// notice is connected, so building it notifies nobody.

#include <QWidget>

class QCheckBox;

namespace tessara {

class _TableCheckBox : public QWidget {
    Q_OBJECT

public:
    explicit _TableCheckBox(bool checked, QWidget* parent = nullptr);

    bool isChecked() const;
    void setChecked(bool checked);
    QCheckBox* check_box() const { return check_box_; }

signals:
    /// The state changed, by a click or by setChecked.
    void toggled(bool checked);

private:
    QCheckBox* check_box_;
};

}  // namespace tessara
