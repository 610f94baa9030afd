#pragma once
// The one place where the program shows modal message boxes, yes/no
// questions and file dialogs.  Called directly on the GUI thread, or reached
// from any thread through MessageWidgetSignalBus, whose requests it serves.

#include "signal_bus/message_widget_signal_bus.h"
#include "utils/singleton.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <optional>

namespace tessara {

class MessageWidget : public QDialog {
    Q_OBJECT
public:
    static MessageWidget& instance() { return singleton<MessageWidget>(); }

    void show_success_message(const QString& message, const QString& title = QStringLiteral("Success"),
                              bool auto_close_message = false, double auto_close_message_seconds = 3.0,
                              bool exit_system = false);
    void show_error_message(const QString& message, const QString& title = QStringLiteral("Error"),
                            bool auto_close_message = false, double auto_close_message_seconds = 3.0,
                            bool exit_system = false);
    void show_info_message(const QString& message, const QString& title = QStringLiteral("Info"),
                           bool auto_close_message = false, double auto_close_message_seconds = 3.0,
                           bool exit_system = false);
    /// True only when the user chose Yes; a box closed by its timer or its
    /// window's close button answers false.
    bool show_ask_yes_no_message(const QString& message, const QString& title = QStringLiteral("Ask"),
                                 bool auto_close_message = false, double auto_close_message_seconds = 3.0,
                                 bool exit_system = false);

    /// The chosen file, or nothing when cancelled.
    std::optional<QString> show_file_select_message(const QString& title = QStringLiteral("File Select"),
                                                    const std::optional<FileFilterList>& suffixs = std::nullopt,
                                                    const std::optional<QString>& default_path = std::nullopt);
    std::optional<QString> show_file_save_message(const QString& title = QStringLiteral("File Select"),
                                                  const std::optional<FileFilterList>& suffixs = std::nullopt,
                                                  const std::optional<QString>& default_path = std::nullopt);

    /// "WAV File (*.wav);;All Files (*)" for [(".wav", "WAV File")].
    static QString build_file_filter(const std::optional<FileFilterList>& suffixs);

private:
    template <typename T>
    friend T& tessara::singleton();
    MessageWidget();

    QMessageBox::StandardButton show_box(QMessageBox::Icon icon, const QString& message, const QString& title,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button, bool auto_close_message,
                                         double auto_close_message_seconds, bool exit_system);
    void _close_message_box(const QPointer<QMessageBox>& box, bool exit_system = false);
    void _connect_signal();
};

}  // namespace tessara
