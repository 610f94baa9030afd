/*
 * Lets code ask for message boxes, file dialogs and status-bar texts without holding the widget
 * that shows them: callers emit on the one shared instance and whatever is connected acts. The
 * signals return nothing, so the emit itself brings back neither a chosen file nor a yes or no.
 */
#pragma once
#include "utils/singleton.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

namespace tessara {

/// (file suffix, description) pairs of a file dialog.
using FileFilterList = QList<QPair<QString, QString>>;

/// Requests for message boxes and file dialogs, and status-bar texts.
class MessageWidgetSignalBus : public QObject {
    Q_OBJECT
public:
    static MessageWidgetSignalBus& instance() { return singleton<MessageWidgetSignalBus>(); }

signals:
    void show_success_message(const QString& message, const QString& title, bool auto_close, double auto_close_delay,
                              bool exit_after_close);
    void show_error_message(const QString& message, const QString& title, bool auto_close, double auto_close_delay,
                            bool exit_after_close);
    void show_info_message(const QString& message, const QString& title, bool auto_close, double auto_close_delay,
                           bool exit_after_close);
    void show_file_dialog(const QString& title, const tessara::FileFilterList& filters, const QString& default_folder);
    void show_ask_yes_no_message(const QString& message, const QString& title, bool auto_close, double auto_close_delay,
                                 bool exit_after_close);
    /// Text for the main window's status bar.
    void show_status_message(const QString& text);

private:
    // The constructor is private, so singleton() needs friendship to build the one instance.
    template <typename T>
    friend T& tessara::singleton();
    MessageWidgetSignalBus();
};

}  // namespace tessara

// Stands at global scope because the macro specialises a Qt template, which cannot be done inside
// namespace tessara.
Q_DECLARE_METATYPE(tessara::FileFilterList)
