#pragma once
// The LHDC options: laid out as LDAC's, with the "96kHz" box greyed out and
// unticked, so only a loaded option list can tick it.

#include "dialog/ldac_dialog.h"

namespace tessara {

class _LHDC_Dialog : public _LDAC_Dialog {
    Q_OBJECT

public:
    explicit _LHDC_Dialog(QWidget* parent = nullptr);
    static CodecDialogConfig CONFIG();

protected:
    QGroupBox* _create_group(const CodecOptionGroup& group) override;
};

}  // namespace tessara
