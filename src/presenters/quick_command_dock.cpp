/*
 * Moves the quick-command table to and from JSON files that the user picks, and keeps the current
 * path and the label in step. All pointers in the struct are borrowed and must stay valid during a
 * call. The reader is passed in, so each caller decides how its file is parsed. Exceptions from
 * reading and writing end here as error dialogs.
 */
#include "presenters/quick_command_dock.h"

#include "widgets/cmd_btn_table.h"
#include "widgets/message_widget.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>

namespace tessara {
namespace {

FileFilterList json_files()
{
    return {{QStringLiteral(".json"), QStringLiteral("Json File")}};
}

QString error_text(const char* prefix, const std::exception& e)
{
    return QString::fromLatin1(prefix) + QString::fromUtf8(e.what());
}

}  // namespace

void QuickCommandDock::open(Reader read) const
{
    const std::optional<QString> chosen =
        messages->show_file_select_message(QStringLiteral("File Select"), json_files(), QDir::homePath());
    // A cancelled dialog and a path that does not exist both end without a message.
    if (!chosen || !QFileInfo::exists(*chosen)) {
        return;
    }
    try {
        // Every record is checked before the table changes.
        const QList<QuickCommandRecord> records = read(*chosen);
        // Path and label follow only after this call, so an exception up to here leaves them
        // naming the old file.
        table->loads(records);
        *current_path = *chosen;
        file_label->setText(QFileInfo(*chosen).fileName());
    } catch (const std::exception& e) {
        messages->show_error_message(error_text("Failed to load JSON file: ", e));
    }
}

void QuickCommandDock::save() const
{
    try {
        QuickCommandFile::write(*current_path, table->dumps());
    } catch (const std::exception& e) {
        messages->show_error_message(error_text("Failed to save JSON file: ", e));
        // Without this return the success message would follow the error.
        return;
    }
    messages->show_info_message(QStringLiteral("Quick commands saved successfully."), QStringLiteral("Success"));
}

void QuickCommandDock::save_as() const
{
    const std::optional<QString> chosen =
        messages->show_file_save_message(QStringLiteral("File Select"), json_files(), QDir::homePath());
    if (!chosen) {
        return;
    }
    // The question closes itself after 5 s, which answers No.
    if (QFileInfo::exists(*chosen) &&
        !messages->show_ask_yes_no_message(QStringLiteral("File already exists, do you want to overwrite?"),
                                           QStringLiteral("File Exists"), true, 5.0, false)) {
        return;
    }
    *current_path = *chosen;
    file_label->setText(QFileInfo(*chosen).fileName());
    // Unlike save, a write that succeeds here brings no dialog.
    try {
        QuickCommandFile::write(*chosen, table->dumps());
    } catch (const std::exception& e) {
        messages->show_error_message(error_text("Failed to save as JSON file: ", e));
    }
}

}  // namespace tessara
