/*
 * Extends the generic codec dialog with one group of radio buttons for the bit rate. The options
 * arrive as a configuration; `_create_group()` turns the bit rate group into radios and leaves
 * other groups to the base class. Every radio is registered under its option text, which is how
 * `loads()` finds it again.
 */
#include "dialog/ldac_dialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tessara {

CodecDialogConfig _LDAC_Dialog::CONFIG()
{
    return {QStringLiteral("LDAC"),
            {{QStringLiteral("Sample Rate"), {QStringLiteral("96kHz"), QStringLiteral("48kHz")}},
             {bit_rate_group(), {QStringLiteral("990kbps"), QStringLiteral("660kbps"), QStringLiteral("330kbps")}}}};
}

// Shared by `CONFIG()` and `_create_group()`; a group becomes radio buttons only if its name
// equals this text.
QString _LDAC_Dialog::bit_rate_group()
{
    return QStringLiteral("Bit Rate");
}

_LDAC_Dialog::_LDAC_Dialog(QWidget* parent, const std::optional<CodecDialogConfig>& config)
    : _LDAC_Dialog(config.value_or(CONFIG()), parent, NoBuild{})
{
    // Called here and not from the base constructor, because virtual calls made there would not
    // reach this class's overrides.
    _create_ui();
}

_LDAC_Dialog::_LDAC_Dialog(const CodecDialogConfig& config, QWidget* parent, NoBuild)
    : _BaseCodecDialog(config, parent, NoBuild{})
{}

void _LDAC_Dialog::_create_ui()
{
    // Drops only the pointers from an earlier build; each button group belongs to its group box.
    button_groups_.clear();
    _BaseCodecDialog::_create_ui();
}

QGroupBox* _LDAC_Dialog::_create_group(const CodecOptionGroup& group)
{
    if (group.name != bit_rate_group()) {
        return _BaseCodecDialog::_create_group(group);
    }
    auto* box = new QGroupBox(group.name, this);
    auto* column = new QVBoxLayout(box);
    auto* exclusive = new QButtonGroup(box);
    exclusive->setExclusive(true);
    for (const QString& option : group.options) {
        auto* radio = new QRadioButton(option, box);
        exclusive->addButton(radio);
        register_control(option, radio);
        column->addWidget(radio);
    }
    // Starts with the first option chosen, 990kbps by default; a group without options has no
    // front button to check.
    if (!exclusive->buttons().isEmpty()) {
        exclusive->buttons().front()->setChecked(true);
    }
    button_groups_.insert(group.name, exclusive);
    return box;
}

void _LDAC_Dialog::loads(const QStringList& options)
{
    const auto is_radio = [](const QAbstractButton* button) { return qobject_cast<const QRadioButton*>(button); };
    for (QAbstractButton* button : controls()) {
        // Radios are skipped because Qt does not let the checked button of an exclusive group be
        // unchecked directly.
        if (!is_radio(button)) {
            button->setChecked(false);
        }
    }
    bool bit_rate_chosen = false;
    for (const QString& option : options) {
        QAbstractButton* button = control(option);
        // Names without a control are ignored.
        if (button == nullptr) {
            continue;
        }
        if (!is_radio(button)) {
            // Only the first bit rate counts: "48kHz", "660kbps", "330kbps" ticks 48kHz, selects
            // 660kbps and passes over 330kbps.
            button->setChecked(true);
        } else if (!bit_rate_chosen) {
            button->setChecked(true);
            bit_rate_chosen = true;
        }
    }
}

}  // namespace tessara
