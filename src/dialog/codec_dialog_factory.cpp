/*
 * Chooses the dialog class for a codec: a non-empty configuration wins over the name, then a table
 * of makers is searched, and an unknown name still gets a plain dialog, so the result is never
 * null.
 */
#include "dialog/codec_dialog_factory.h"

#include "dialog/codec_dialogs.h"
#include "dialog/lhdc_dialog.h"

#include <functional>
#include <map>

namespace tessara {

std::unique_ptr<_BaseCodecDialog> _CodecDialogFactory::create_dialog(const QString& codec_name,
                                                                     const std::optional<CodecDialogConfig>& config,
                                                                     QWidget* parent)
{
    // An empty configuration counts as none and falls through to the name.
    if (config && !config->empty()) {
        return std::make_unique<_BaseCodecDialog>(*config, parent);
    }
    using Maker = std::function<std::unique_ptr<_BaseCodecDialog>(QWidget*)>;
    // Built once, on the first call. Keys must be upper case, because the lookup uses the
    // upper-cased name: "aptX LL" is found as "APTX LL".
    static const std::map<QString, Maker> makers = {
        {QStringLiteral("SBC"), [](QWidget* p) { return std::make_unique<_SBC_Dialog>(p); }},
        {QStringLiteral("AAC"), [](QWidget* p) { return std::make_unique<_AAC_Dialog>(p); }},
        {QStringLiteral("APTX"), [](QWidget* p) { return std::make_unique<_AptX_Dialog>(p); }},
        {QStringLiteral("APTX LL"), [](QWidget* p) { return std::make_unique<_AptX_LL_Dialog>(p); }},
        {QStringLiteral("APTX ADAPTIVE"), [](QWidget* p) { return std::make_unique<_AptX_Adaptive_Dialog>(p); }},
        {QStringLiteral("APTX HD"), [](QWidget* p) { return std::make_unique<_AptX_HD_Dialog>(p); }},
        {QStringLiteral("LDAC"), [](QWidget* p) { return std::make_unique<_LDAC_Dialog>(p); }},
        {QStringLiteral("LHDC"), [](QWidget* p) { return std::make_unique<_LHDC_Dialog>(p); }},
    };
    const QString key = codec_name.toUpper();
    if (const auto it = makers.find(key); it != makers.end()) {
        // The caller owns the dialog; if a parent is given, the dialog must be destroyed before
        // it, or the parent deletes it too.
        return it->second(parent);
    }
    return std::make_unique<_BaseCodecDialog>(CodecDialogConfig{key, {{QStringLiteral("Sample Rate"), {}}}}, parent);
}

}  // namespace tessara
