#pragma once
// The LDAC options: sample rates as check boxes and exactly one bit rate,
// chosen by radio buttons of one exclusive group.

#include "dialog/base_codec_dialog.h"

#include <QMap>

#include <optional>

class QButtonGroup;

namespace tessara {

class _LDAC_Dialog : public _BaseCodecDialog {
    Q_OBJECT

public:
    /// Builds the LDAC dialog, or one of `config` laid out the LDAC way.
    explicit _LDAC_Dialog(QWidget* parent = nullptr, const std::optional<CodecDialogConfig>& config = std::nullopt);
    static CodecDialogConfig CONFIG();

    /// Unticks every check box (the chosen bit rate stays), then ticks each
    /// box named in `options` and selects the first bit rate named there.
    void loads(const QStringList& options) override;

    /// The exclusive button group of a radio group, by group name; none for
    /// check-box groups.
    QButtonGroup* button_group(const QString& group) const { return button_groups_.value(group); }

protected:
    _LDAC_Dialog(const CodecDialogConfig& config, QWidget* parent, NoBuild);

    void _create_ui() override;
    QGroupBox* _create_group(const CodecOptionGroup& group) override;

    /// Name of the group whose options are radio buttons.
    static QString bit_rate_group();

private:
    QMap<QString, QButtonGroup*> button_groups_;
};

}  // namespace tessara
