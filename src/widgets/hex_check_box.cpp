/*
 * Wraps a check box in a plain widget whose layout centres it. The state lives in the inner box
 * alone, so both accessors read and write it there.
 */
#include "widgets/hex_check_box.h"

#include <QCheckBox>
#include <QHBoxLayout>

namespace tessara {

HexCheckBox::HexCheckBox(bool checked, QWidget* parent) : QWidget(parent), check_box_(new QCheckBox(this))
{
    check_box_->setFixedSize(20, 20);
    check_box_->setChecked(checked);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(check_box_, 0, Qt::AlignCenter);
}

bool HexCheckBox::isChecked() const
{
    return check_box_->isChecked();
}

void HexCheckBox::setChecked(bool checked)
{
    check_box_->setChecked(checked);
}

}  // namespace tessara
