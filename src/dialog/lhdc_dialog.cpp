/*
 * Sets up the LHDC options on top of _LDAC_Dialog, supplying its own option table and switching
 * one sample rate off.
 */
#include "dialog/lhdc_dialog.h"

namespace tessara {
namespace {

const QString kLockedOption = QStringLiteral("96kHz");

}  // namespace

CodecDialogConfig _LHDC_Dialog::CONFIG()
{
    return {QStringLiteral("LHDC"),
            {{QStringLiteral("Sample Rate"), {kLockedOption, QStringLiteral("48kHz")}},
             {bit_rate_group(), {QStringLiteral("900kbps"), QStringLiteral("500kbps"), QStringLiteral("400kbps")}}}};
}

_LHDC_Dialog::_LHDC_Dialog(QWidget* parent) : _LDAC_Dialog(CONFIG(), parent, NoBuild{})
{
    // Started here because a virtual call made inside the base constructor would not reach the
    // _create_group override below.
    _create_ui();
}

QGroupBox* _LHDC_Dialog::_create_group(const CodecOptionGroup& group)
{
    QGroupBox* box = _LDAC_Dialog::_create_group(group);
    if (group.name != bit_rate_group()) {
        if (QAbstractButton* locked = control(kLockedOption)) {
            locked->setChecked(false);
            locked->setEnabled(false);
        }
    }
    return box;
}

}  // namespace tessara
