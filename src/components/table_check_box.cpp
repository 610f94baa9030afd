/*
 * Centres a fixed-size check box in a margin-free layout and passes its toggled signal on; setting
 * the state it already has emits nothing, since QCheckBox reports only changes.
 */
#include "components/table_check_box.h"

#include <QCheckBox>
#include <QHBoxLayout>

namespace tessara {

_TableCheckBox::_TableCheckBox(bool checked, QWidget* parent) : QWidget(parent), check_box_(new QCheckBox(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    check_box_->setFixedSize(20, 20);
    check_box_->setChecked(checked);
    layout->addWidget(check_box_);
    connect(check_box_, &QCheckBox::toggled, this, &_TableCheckBox::toggled);
}

bool _TableCheckBox::isChecked() const
{
    return check_box_->isChecked();
}

void _TableCheckBox::setChecked(bool checked)
{
    check_box_->setChecked(checked);
}

}  // namespace tessara
