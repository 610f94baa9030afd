#pragma once
// The hex-flag cell of a quick-command row: one 20 x 20 check box, centred.

#include <QWidget>

class QCheckBox;

namespace tessara {

class HexCheckBox : public QWidget {
    Q_OBJECT
public:
    explicit HexCheckBox(bool checked = false, QWidget* parent = nullptr);

    bool isChecked() const;
    void setChecked(bool checked);
    QCheckBox* check_box() const { return check_box_; }

private:
    QCheckBox* check_box_;
};

}  // namespace tessara
