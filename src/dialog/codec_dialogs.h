/*
 * Declares one thin class per codec, each adding nothing to the base but a constructor and a
 * static table. Window, selection and result text all come from _BaseCodecDialog.
 */
#pragma once
// The option dialogs of the codecs whose options are all check boxes; each
// only supplies its configuration.

#include "dialog/base_codec_dialog.h"

namespace tessara {

class _SBC_Dialog : public _BaseCodecDialog {
    Q_OBJECT

public:
    explicit _SBC_Dialog(QWidget* parent = nullptr);
    // Static, so the table can be read without creating a dialog. It is returned by value, so
    // changing the returned copy does not affect later dialogs.
    static CodecDialogConfig CONFIG();
};

class _AAC_Dialog : public _BaseCodecDialog {
    Q_OBJECT

public:
    explicit _AAC_Dialog(QWidget* parent = nullptr);
    static CodecDialogConfig CONFIG();
};

class _AptX_Dialog : public _BaseCodecDialog {
    Q_OBJECT

public:
    explicit _AptX_Dialog(QWidget* parent = nullptr);
    static CodecDialogConfig CONFIG();
};

class _AptX_LL_Dialog : public _BaseCodecDialog {
    Q_OBJECT

public:
    explicit _AptX_LL_Dialog(QWidget* parent = nullptr);
    static CodecDialogConfig CONFIG();
};

class _AptX_Adaptive_Dialog : public _BaseCodecDialog {
    Q_OBJECT

public:
    explicit _AptX_Adaptive_Dialog(QWidget* parent = nullptr);
    static CodecDialogConfig CONFIG();
};

class _AptX_HD_Dialog : public _BaseCodecDialog {
    Q_OBJECT

public:
    explicit _AptX_HD_Dialog(QWidget* parent = nullptr);
    static CodecDialogConfig CONFIG();
};

}  // namespace tessara
