#pragma once
// Makes the option dialog of a codec by its name.

#include "dialog/base_codec_dialog.h"

#include <memory>
#include <optional>

namespace tessara {

class _CodecDialogFactory {
public:
    /// A dialog built from `config` when one is given (not empty); otherwise
    /// the dialog of `codec_name` by its upper-cased form ("SBC", "AAC",
    /// "APTX", "APTX LL", "APTX ADAPTIVE", "APTX HD", "LDAC", "LHDC"); any
    /// other name gives a dialog titled with the upper-cased name and one
    /// "Sample Rate" group without options.
    static std::unique_ptr<_BaseCodecDialog>
    create_dialog(const QString& codec_name, const std::optional<CodecDialogConfig>& config = std::nullopt,
                  QWidget* parent = nullptr);
};

}  // namespace tessara
