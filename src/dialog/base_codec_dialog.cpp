/*
 * Builds a codec's option window from its configuration and turns the ticked options into text.
 * _create_ui() makes one box per group, and add_check_box() registers each control in controls_,
 * where loads() and dumps() look it up by option text. OK stores the text in result_, which
 * exec_with_result() hands to the caller. As the text alone is the key, it has to be unique over
 * all groups of a dialog.
 */
#include "dialog/base_codec_dialog.h"

#include "cores/paths.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessara {

_BaseCodecDialog::_BaseCodecDialog(const CodecDialogConfig& config, QWidget* parent)
    : _BaseCodecDialog(config, parent, NoBuild{})
{
    _create_ui();
}

_BaseCodecDialog::_BaseCodecDialog(const CodecDialogConfig& config, QWidget* parent, NoBuild)
    : QDialog(parent), config_(config)
{
    setWindowTitle(config_.title + QStringLiteral(" Settings"));
    setWindowIcon(QIcon(paths::LOGO_FILE()));
}

void _BaseCodecDialog::_create_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* title = new QLabel(config_.title, this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    layout->addWidget(title);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto* groups = new QHBoxLayout;
    for (const CodecOptionGroup& group : config_.groups) {
        groups->addWidget(_create_group(group));
    }
    layout->addLayout(groups);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton* button : {ok, cancel}) {
        button->setFixedHeight(30);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    // The result is stored before accept() because that ends exec(), after which
    // exec_with_result() reads result_. dumps() is virtual, so a derived dialog's own format is
    // what gets stored.
    connect(ok, &QPushButton::clicked, this, [this] {
        result_ = dumps();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QGroupBox* _BaseCodecDialog::_create_group(const CodecOptionGroup& group)
{
    auto* box = new QGroupBox(group.name, this);
    auto* column = new QVBoxLayout(box);
    for (const QString& option : group.options) {
        column->addWidget(add_check_box(option, box));
    }
    return box;
}

QAbstractButton* _BaseCodecDialog::add_check_box(const QString& option, QWidget* parent)
{
    auto* box = new QCheckBox(option, parent);
    // Ticked by default, so a dialog confirmed without a prior loads() returns all its check box
    // options.
    box->setChecked(true);
    register_control(option, box);
    return box;
}

void _BaseCodecDialog::loads(const QStringList& options)
{
    // Everything is unticked first, so an empty list leaves no option chosen.
    for (QAbstractButton* button : std::as_const(controls_)) {
        button->setChecked(false);
    }
    for (const QString& option : options) {
        if (QAbstractButton* button = controls_.value(option)) {
            button->setChecked(true);
        }
    }
}

QString _BaseCodecDialog::dumps() const
{
    QStringList chosen;
    // Walks the configuration because a QMap iterates in key order: with both rates ticked the SBC
    // dialog gives "48kHz,44.1kHz", where the map would put 44.1kHz first.
    for (const CodecOptionGroup& group : config_.groups) {
        for (const QString& option : group.options) {
            const QAbstractButton* button = controls_.value(option);
            if (button != nullptr && button->isChecked()) {
                chosen.append(option);
            }
        }
    }
    return chosen.join(QLatin1Char(','));
}

std::pair<bool, QString> _BaseCodecDialog::exec_with_result()
{
    const bool accepted = exec() == QDialog::Accepted;
    // Cancel leaves result_ alone, so a dialog confirmed earlier returns false together with the
    // earlier text; the flag has to be checked first.
    return {accepted, result_};
}

}  // namespace tessara
