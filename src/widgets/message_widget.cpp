/*
 * Shows message boxes and file dialogs, either by direct call or through the bus signals connected
 * in the constructor. The message methods differ in icon, buttons and default button and share
 * show_box, which blocks until the box closes and returns the answer. An optional timer closes the
 * box through _close_message_box, and the two functions share the duty of ending the process. Both
 * file dialogs go through run_file_dialog, which turns a cancelled dialog into an empty optional.
 */
#include "widgets/message_widget.h"

#include "cores/paths.h"
#include "utils/process.h"

#include <QFileDialog>
#include <QIcon>
#include <QScreen>
#include <QTimer>

namespace tessara {
namespace {

/// Top-left corner of a box of `size` centred on `screen`.
QPoint centred_on(const QScreen* screen, const QSize& size)
{
    const QRect area = screen->geometry();
    return {(area.width() - size.width()) / 2, (area.height() - size.height()) / 2};
}

/// A message box that centres itself once it has the size it shows with:
/// the box sets that size only as it is shown (a box not shown yet is
/// 100 x 30), so a box placed beforehand would sit off the centre.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);  // sets the final size
        // The parent's screen is preferred, so the box appears on the screen of the service that
        // opened it; the box's own screen serves when it has no parent.
        if (const QScreen* s = parentWidget() != nullptr ? parentWidget()->screen() : screen()) {
            move(centred_on(s, size()));
        }
    }
};

}  // namespace

MessageWidget::MessageWidget()
{
    setModal(true);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowIcon(QIcon(paths::LOGO_FILE()));
    // Requests arrive only after this has run, so the bus reaches this widget only once the first
    // instance() call has constructed it.
    _connect_signal();
}

void MessageWidget::_connect_signal()
{
    auto& bus = MessageWidgetSignalBus::instance();
    // Naming `this` as the context makes Qt run the lambda in this widget's thread, so a signal
    // emitted from another thread is queued instead of opening a box there.
    connect(
        &bus, &MessageWidgetSignalBus::show_success_message, this,
        [this](const QString& m, const QString& t, bool a, double s, bool e) { show_success_message(m, t, a, s, e); });
    connect(
        &bus, &MessageWidgetSignalBus::show_error_message, this,
        [this](const QString& m, const QString& t, bool a, double s, bool e) { show_error_message(m, t, a, s, e); });
    connect(&bus, &MessageWidgetSignalBus::show_info_message, this,
            [this](const QString& m, const QString& t, bool a, double s, bool e) { show_info_message(m, t, a, s, e); });
    connect(&bus, &MessageWidgetSignalBus::show_file_dialog, this,
            [this](const QString& title, const FileFilterList& filters, const QString& folder) {
                show_file_select_message(title, filters, folder);
            });
    connect(&bus, &MessageWidgetSignalBus::show_ask_yes_no_message, this,
            [this](const QString& m, const QString& t, bool a, double s, bool e) {
                show_ask_yes_no_message(m, t, a, s, e);
            });
}

void MessageWidget::show_success_message(const QString& message, const QString& title, bool auto_close_message,
                                         double auto_close_message_seconds, bool exit_system)
{
    show_box(QMessageBox::Information, message, title, QMessageBox::Ok, QMessageBox::NoButton, auto_close_message,
             auto_close_message_seconds, exit_system);
}

void MessageWidget::show_error_message(const QString& message, const QString& title, bool auto_close_message,
                                       double auto_close_message_seconds, bool exit_system)
{
    show_box(QMessageBox::Critical, message, title, QMessageBox::Ok, QMessageBox::NoButton, auto_close_message,
             auto_close_message_seconds, exit_system);
}

void MessageWidget::show_info_message(const QString& message, const QString& title, bool auto_close_message,
                                      double auto_close_message_seconds, bool exit_system)
{
    show_box(QMessageBox::Information, message, title, QMessageBox::Ok, QMessageBox::NoButton, auto_close_message,
             auto_close_message_seconds, exit_system);
}

bool MessageWidget::show_ask_yes_no_message(const QString& message, const QString& title, bool auto_close_message,
                                            double auto_close_message_seconds, bool exit_system)
{
    // No is the default button, so pressing Enter without choosing does not confirm. Any result
    // other than Yes counts as false.
    return show_box(QMessageBox::Question, message, title, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                    auto_close_message, auto_close_message_seconds, exit_system) == QMessageBox::Yes;
}

QMessageBox::StandardButton MessageWidget::show_box(QMessageBox::Icon icon, const QString& message,
                                                    const QString& title, QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton default_button, bool auto_close_message,
                                                    double auto_close_message_seconds, bool exit_system)
{
    // A QPointer turns null when the box is deleted, which both the timer and the code after
    // exec() rely on.
    QPointer<QMessageBox> box = new CentredMessageBox(icon, title, QString(), buttons, this);
    // Texts may carry a remote device's name or reply: never render markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(message);
    // NoButton means that no default is set here and the choice is left to QMessageBox.
    if (default_button != QMessageBox::NoButton) {
        box->setDefaultButton(default_button);
    }
    box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
    if (const QScreen* s = screen()) {
        // A first place (the box keeps it: no placement of the toolkit's
        // own); it centres itself again for its shown size.
        box->move(centred_on(s, box->size()));
    }
    // The timer has to start before exec(), which blocks; the event loop inside exec() then
    // delivers the timeout. Seconds become whole milliseconds with the fraction cut off: 3.0 gives
    // 3000 and 1.2345 gives 1234.
    if (auto_close_message) {
        // Deliberately bound to the service, not the box: the timer still
        // fires after the user has closed the box.
        QTimer::singleShot(static_cast<int>(auto_close_message_seconds * 1000), this,
                           [this, box, exit_system] { _close_message_box(box, exit_system); });
    }
    // Events keep being handled while this call blocks, so further requests may run and the box
    // may even be destroyed before it returns.
    const int result = box->exec();
    // A box closed by the timer or the window's close button ends as No.
    QMessageBox::StandardButton answer = QMessageBox::No;
    // If the box is gone or recorded no clicked button, the answer stays No.
    if (box) {
        if (QAbstractButton* clicked = box->clickedButton()) {
            answer = box->standardButton(clicked);
        }
        // The parent lives on after the call, so without this each finished box would stay behind
        // as its child.
        box->deleteLater();
    }
    (void)result;
    // With auto close the timer ends the process instead: a box set to 3 seconds and dismissed
    // after 1 still leaves the program running for the other 2.
    if (exit_system && !auto_close_message) {
        end_process(0);
    }
    return answer;
}

void MessageWidget::_close_message_box(const QPointer<QMessageBox>& box, bool exit_system)
{
    // The user may have closed the box already, leaving it deleted or hidden; then there is
    // nothing to close, but the exit below still applies.
    if (box && box->isVisible()) {
        box->close();
    }
    // Closing the box only asks its exec() loop to finish, so this runs before show_box continues.
    if (exit_system) {
        end_process(0);
    }
}

QString MessageWidget::build_file_filter(const std::optional<FileFilterList>& suffixs)
{
    QStringList entries;
    if (suffixs) {
        for (const auto& [extension, description] : *suffixs) {
            // The asterisk goes straight before the extension, so the extension must bring its own
            // dot: ".wav" gives "(*.wav)", while "wav" would give "(*wav)".
            entries << description + QStringLiteral(" (*") + extension + QStringLiteral(")");
        }
    }
    // Added last in every case, so a missing or empty list still yields a valid filter, "All Files
    // (*)".
    entries << QStringLiteral("All Files (*)");
    return entries.join(QStringLiteral(";;"));
}

namespace {
using FileDialogCall = QString (*)(QWidget*, const QString&, const QString&, const QString&, QString*,
                                   QFileDialog::Options);

// Takes the QFileDialog function to run as a pointer, which works because the open and save
// functions have the same signature. A missing default path is passed as an empty string.
std::optional<QString> run_file_dialog(FileDialogCall call, QWidget* parent, const QString& title,
                                       const std::optional<FileFilterList>& suffixs,
                                       const std::optional<QString>& default_path, QFileDialog::Options options = {})
{
    const QString path = call(parent, title, default_path.value_or(QString()),
                              MessageWidget::build_file_filter(suffixs), nullptr, options);
    // QFileDialog reports a cancelled dialog as an empty path.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}
}  // namespace

std::optional<QString> MessageWidget::show_file_select_message(const QString& title,
                                                               const std::optional<FileFilterList>& suffixs,
                                                               const std::optional<QString>& default_path)
{
    return run_file_dialog(&QFileDialog::getOpenFileName, this, title, suffixs, default_path);
}

std::optional<QString> MessageWidget::show_file_save_message(const QString& title,
                                                             const std::optional<FileFilterList>& suffixs,
                                                             const std::optional<QString>& default_path)
{
    // The callers ask their own overwrite question.
    return run_file_dialog(&QFileDialog::getSaveFileName, this, title, suffixs, default_path,
                           QFileDialog::DontConfirmOverwrite);
}

}  // namespace tessara
