#pragma once
// A small modal dialog in which the tester picks the options of one A2DP
// codec.  A configuration names the dialog and lists its groups, each with
// its options; every option is one control, keyed by its text.
//
// The window is built by the most-derived constructor (a virtual call made in
// a base constructor would stay in the base), so a derived dialog that builds
// its groups differently passes its configuration to the protected
// constructor, which only keeps it, and calls _create_ui() itself.

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

class QGroupBox;

namespace tessara {

struct CodecOptionGroup {
    QString name;
    QStringList options;
};

struct CodecDialogConfig {
    QString title;
    QList<CodecOptionGroup> groups;

    bool empty() const { return title.isEmpty() && groups.isEmpty(); }
};

class _BaseCodecDialog : public QDialog {
    Q_OBJECT

public:
    /// Builds a dialog of plain check boxes, all ticked.
    explicit _BaseCodecDialog(const CodecDialogConfig& config, QWidget* parent = nullptr);

    const CodecDialogConfig& configuration() const { return config_; }

    /// Sets the controls from `options`: the boxes named there are ticked, the
    /// others unticked; texts that name no control are ignored.
    virtual void loads(const QStringList& options);
    /// The chosen options in configuration order, joined by ",".
    virtual QString dumps() const;
    /// The options stored when OK was pressed; empty before.
    QString get_result() const { return result_; }
    /// Runs the dialog modally: whether it was confirmed, and the result text
    /// (still empty when this dialog was never confirmed).
    std::pair<bool, QString> exec_with_result();

    /// The control of `option`, or none.
    QAbstractButton* control(const QString& option) const { return controls_.value(option); }

protected:
    struct NoBuild {};
    /// Keeps the configuration only; the caller builds with _create_ui().
    _BaseCodecDialog(const CodecDialogConfig& config, QWidget* parent, NoBuild);

    virtual void _create_ui();
    virtual QGroupBox* _create_group(const CodecOptionGroup& group);

    /// A ticked check box for `option`, registered as its control.
    QAbstractButton* add_check_box(const QString& option, QWidget* parent);
    void register_control(const QString& option, QAbstractButton* button) { controls_.insert(option, button); }
    const QMap<QString, QAbstractButton*>& controls() const { return controls_; }

private:
    CodecDialogConfig config_;
    QString result_;
    QMap<QString, QAbstractButton*> controls_;
};

}  // namespace tessara
