/*
 * Holds the option tables of the check box codecs. Each constructor passes its class's CONFIG() to
 * the base constructor, which builds the window from it at once. The order of groups and options
 * here is both the order on screen and the order in the text that dumps() returns.
 */
#include "dialog/codec_dialogs.h"

namespace tessara {

// With all boxes ticked the result is "48kHz,44.1kHz,32kHz,16kHz,Joint Stereo,Stereo,Dual
// Channel,Mono"; the group names do not appear in it.
CodecDialogConfig _SBC_Dialog::CONFIG()
{
    return {QStringLiteral("SBC"),
            {{QStringLiteral("Sample Rate"),
              {QStringLiteral("48kHz"), QStringLiteral("44.1kHz"), QStringLiteral("32kHz"), QStringLiteral("16kHz")}},
             {QStringLiteral("Channel Mode"),
              {QStringLiteral("Joint Stereo"), QStringLiteral("Stereo"), QStringLiteral("Dual Channel"),
               QStringLiteral("Mono")}}}};
}

// CONFIG() can be called here, before the base exists, because it is static and touches no member.
_SBC_Dialog::_SBC_Dialog(QWidget* parent) : _BaseCodecDialog(CONFIG(), parent) {}

CodecDialogConfig _AAC_Dialog::CONFIG()
{
    return {QStringLiteral("AAC"),
            {{QStringLiteral("Sample Rate"), {QStringLiteral("48kHz"), QStringLiteral("44.1kHz")}}}};
}

_AAC_Dialog::_AAC_Dialog(QWidget* parent) : _BaseCodecDialog(CONFIG(), parent) {}

CodecDialogConfig _AptX_Dialog::CONFIG()
{
    return {QStringLiteral("aptX"),
            {{QStringLiteral("Sample Rate"), {QStringLiteral("48kHz"), QStringLiteral("44.1kHz")}}}};
}

_AptX_Dialog::_AptX_Dialog(QWidget* parent) : _BaseCodecDialog(CONFIG(), parent) {}

// The lower rate comes first in this table, so with both ticked the result reads "16kHz,48kHz".
CodecDialogConfig _AptX_LL_Dialog::CONFIG()
{
    return {QStringLiteral("aptX LL"),
            {{QStringLiteral("Sample Rate"), {QStringLiteral("16kHz"), QStringLiteral("48kHz")}}}};
}

_AptX_LL_Dialog::_AptX_LL_Dialog(QWidget* parent) : _BaseCodecDialog(CONFIG(), parent) {}

CodecDialogConfig _AptX_Adaptive_Dialog::CONFIG()
{
    return {QStringLiteral("aptX Adaptive"),
            {{QStringLiteral("Sample Rate"),
              {QStringLiteral("96kHz"), QStringLiteral("48kHz"), QStringLiteral("44.1kHz")}}}};
}

_AptX_Adaptive_Dialog::_AptX_Adaptive_Dialog(QWidget* parent) : _BaseCodecDialog(CONFIG(), parent) {}

CodecDialogConfig _AptX_HD_Dialog::CONFIG()
{
    return {QStringLiteral("aptX HD"),
            {{QStringLiteral("Sample Rate"), {QStringLiteral("48kHz"), QStringLiteral("44.1kHz")}}}};
}

_AptX_HD_Dialog::_AptX_HD_Dialog(QWidget* parent) : _BaseCodecDialog(CONFIG(), parent) {}

}  // namespace tessara
