// The main window's quick-command files through its buttons: Open, Save and
// Save as with real files in temporary folders, the file dialogs and boxes
// answered as a user would, and a Save that fails part-way in a child process.

#include "checkout_paths.h"
#include "console_file_actions.h"
#include "console_printers.h"
#include "home_presenter_fixture.h"
#include "modal_helper.h"

#include "models/quick_command_file.h"
#include "widgets/cmd_btn_table.h"

#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

namespace tessara::test {
namespace {

using tessara::testing::ModalHelper;
namespace modal = tessara::testing::modal;

// Clicks the quick-command buttons of the main window and compares the table, the file label, the
// boxes and the bytes on disk. The answer to each dialog is armed before the click that opens it,
// and the helper's list of seen windows then tells what appeared. Which file is current is found
// out by saving: the fixture empties the file, clicks Save and looks whether the table landed
// there. The save that fails part-way runs in a child process, so that its file-size limit does
// not touch the other tests.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Returns void because the ASSERT macros need it; a failure ends this helper but not its caller.
// WriteOnly truncates, so shorter bytes leave no tail of the old content.
void write_all(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

/// Accepts a file dialog on `path` without the dialog's own checks: the file
/// was there when it was picked and is gone when the window reads it.
testing::ModalAction choose_file_gone_since(const QString& path)
{
    // The path is captured by value, since the action runs after this function has returned.
    // done() ends the dialog directly, where accept() would refuse a file that does not exist.
    return [path](QWidget* window) {
        if (auto* dialog = qobject_cast<QFileDialog*>(window)) {
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);  // public in QDialog
        }
    };
}

// The backslashes in the first command are real characters, not a line end. The two flags are Hex
// and editable, in that order; they differ in the last record, so swapping them would show.
const QList<QuickCommandRecord> kOpened{
    {">SYS_INFO_GET=?\\r\\n", "Info", false, false},
    {"AT", "hex", true, true},
    {QString::fromUtf8("查询"), QString::fromUtf8("中文"), false, true},
};

// Each test starts with the default file current and an empty list of seen windows, so a test may
// count its windows from zero.
class ConsoleFilesTest : public HomePresenterTest {
protected:
    void SetUp() override
    {
        HomePresenterTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        default_file = QDir(root.root()).filePath(QStringLiteral("dependences/default_cmd.json"));
        // This check saves once and so leaves a success box in the helper's list, which is why the
        // helper is replaced below.
        expect_current_file(default_file);
        // Each case starts with no box seen.
        modal_helper.reset();
        // The reset before this line destroys the old helper first; assignment alone would build
        // the new one while the old one still existed.
        modal_helper = std::make_unique<ModalHelper>();
    }

    CMDBtnTable* table() const { return view()->get_quick_cmd_table(); }
    QString label() const { return view()->get_quick_cmd_current_json_file_lb()->text(); }
    void click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    /// `path` is the current quick-command file: Save (its box answered)
    /// writes the table there.  What the file held is put back afterwards.
    void expect_current_file(const QString& path)
    {
        SCOPED_TRACE("current file " + path.toStdString());
        const QByteArray held = read_all(path);
        // Without this a file that already matched the table would pass even if Save wrote
        // elsewhere. The table must hold a row, as "[]" reads back as an empty one.
        write_all(path, "[]");
        // Counted relative to the windows seen so far, so the check can run in the middle of a
        // test. It adds one box to the list, which later absolute counts must include.
        const qsizetype seen = modal_helper->seen().size();
        modal_helper->arm(modal::press(QMessageBox::Ok));
        click(view()->get_quick_cmd_save_btn());
        ASSERT_EQ(modal_helper->seen().size(), seen + 1);
        EXPECT_EQ(modal_helper->seen().last().title, "Success");
        EXPECT_EQ(QuickCommandFile::read(path), table()->dumps());
        write_all(path, held);
    }

    // GoogleTest builds a new fixture for each test, so file names reused between tests don't
    // collide.
    QTemporaryDir dir;
    QString default_file;
    // Built with the fixture because SetUp already needs it, through expect_current_file.
    std::unique_ptr<ModalHelper> modal_helper = std::make_unique<ModalHelper>();
};

TEST_F(ConsoleFilesTest, OpenLoadsAnArrayOfRecordsAndShowsTheFileName)
{
    const QString path = dir.filePath("bench commands.json");
    QuickCommandFile::write(path, kOpened);
    modal_helper->arm(modal::choose_file(path));
    click(view()->get_quick_cmd_open_btn());

    // One window means the file dialog alone: a successful Open shows no box.
    ASSERT_EQ(modal_helper->seen().size(), 1);
    const testing::ModalSeen& dialog = modal_helper->seen().at(0);
    EXPECT_EQ(dialog.class_name, "QFileDialog");
    EXPECT_EQ(dialog.title, "File Select");
    EXPECT_EQ(dialog.name_filters, (QStringList{"Json File (*.json)", "All Files (*)"}));
    EXPECT_EQ(dialog.directory, QDir(root.home()).absolutePath());
    EXPECT_EQ(table()->dumps(), kOpened);
    EXPECT_EQ(label(), "bench commands.json");
    expect_current_file(path);

    // An empty array is a list of no commands.
    const QString empty = dir.filePath("empty.json");
    write_all(empty, "[]");
    modal_helper->arm(modal::choose_file(empty));
    click(view()->get_quick_cmd_open_btn());
    // Zero rows shows that Open replaces the table's rows and does not append to them.
    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_EQ(label(), "empty.json");
}

TEST_F(ConsoleFilesTest, OpenRefusesAnythingButAnArrayOfObjectsAndChangesNothing)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* error;  ///< a part of the error text
    };
    // Elements count from 0, so the 5 in second place is reported as element 1. After the
    // byte-order mark comes "[]", which is accepted on its own, so the mark alone causes the
    // refusal. The byte C3 opens a two-byte UTF-8 sequence, and 28 can't continue it.
    const QList<Case> refused{
        {"text that is not JSON", "[{\"CMD List\": \"a\",", "not valid JSON"},
        {"a non-array", "{\"CMD List\": \"a\"}", "not an array"},
        {"an empty object", "{}", "not an array"},
        {"an empty string", "\"\"", "not an array"},
        {"an array holding a number", "[{\"CMD List\": \"a\", \"Send Button\": \"b\"}, 5]",
         "element 1 is not an object"},
        {"a byte-order mark", "\xEF\xBB\xBF[]", "byte-order mark"},
        {"bad UTF-8", "[{\"CMD List\": \"\xC3\x28\"}]", "UTF-8"},
    };
    const QList<QuickCommandRecord> before = table()->dumps();
    // With an empty table the comparison below could not tell an untouched table from a cleared
    // one.
    ASSERT_FALSE(before.isEmpty());
    const QString label_before = label();
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath("refused.json");
        write_all(path, c.bytes);
        // Each round adds three windows: the dialog, the error box and the success box of
        // expect_current_file. The rounds therefore start at 0, 3, 6 and so on.
        const qsizetype seen = modal_helper->seen().size();
        // The answers are used in the order they are armed: first the dialog, then the error box.
        modal_helper->arm(modal::choose_file(path)).arm(modal::press(QMessageBox::Ok));
        click(view()->get_quick_cmd_open_btn());
        ASSERT_EQ(modal_helper->seen().size(), seen + 2);
        const testing::ModalSeen& box = modal_helper->seen().at(seen + 1);
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_TRUE(box.text.startsWith("Failed to load JSON file: ")) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(c.error)) << box.text.toStdString();
        EXPECT_EQ(table()->dumps(), before);
        EXPECT_EQ(label(), label_before);
        expect_current_file(default_file);
    }
}

TEST_F(ConsoleFilesTest, OpenWithoutAFileDoesNothing)
{
    const QList<QuickCommandRecord> before = table()->dumps();
    modal_helper->arm(modal::cancel());
    click(view()->get_quick_cmd_open_btn());
    // The file gone.json is never created, which to the window looks the same as a file deleted
    // after it was picked.
    modal_helper->arm(choose_file_gone_since(dir.filePath("gone.json")));
    click(view()->get_quick_cmd_open_btn());
    EXPECT_EQ(modal_helper->seen().size(), 2);
    EXPECT_EQ(modal_helper->shown().size(), 2);  // no box
    EXPECT_EQ(table()->dumps(), before);
    expect_current_file(default_file);
}

TEST_F(ConsoleFilesTest, SaveAfterAFailedOpenWritesTheFileThatWasCurrent)
{
    const QString bad = dir.filePath("bad.json");
    write_all(bad, "not json");
    modal_helper->arm(modal::choose_file(bad)).arm(modal::press(QMessageBox::Ok));
    click(view()->get_quick_cmd_open_btn());
    ASSERT_EQ(modal_helper->seen().size(), 2);

    // New rows make the table differ from the delivered file, so reading them back proves that
    // Save wrote it.
    table()->loads(kOpened);
    modal_helper->arm(modal::press(QMessageBox::Ok));
    click(view()->get_quick_cmd_save_btn());
    ASSERT_EQ(modal_helper->seen().size(), 3);  // no question, also over the delivered file
    EXPECT_EQ(modal_helper->seen().at(2).title, "Success");
    EXPECT_EQ(modal_helper->seen().at(2).text, "Quick commands saved successfully.");
    EXPECT_EQ(modal_helper->seen().at(2).icon, QMessageBox::Information);
    EXPECT_EQ(QuickCommandFile::read(default_file), kOpened);
    // The refused file keeps its text, so the failed Open did not make it the target of Save.
    EXPECT_EQ(read_all(bad), "not json");
}

TEST_F(ConsoleFilesTest, SaveWritesTheDeliveredLayoutByteForByte)
{
    // The first command holds a backslash and an r as two characters; JSON doubles the backslash,
    // and the C++ literal doubles it again. In the second, the real tab and the quotes become
    // escapes, while é stays as its two UTF-8 bytes.
    table()->loads(
        {{">SYS_INFO_GET=?\\r\\n", "Info", false, false}, {QString::fromUtf8("é\t\"x\""), "hex", true, true}});
    modal_helper->arm(modal::press(QMessageBox::Ok));
    click(view()->get_quick_cmd_save_btn());
    const QByteArray golden = "[\r\n"
                              "    {\r\n"
                              "        \"CMD List\": \">SYS_INFO_GET=?\\\\r\\\\n\",\r\n"
                              "        \"Send Button\": \"Info\",\r\n"
                              "        \"Hex\": false,\r\n"
                              "        \"editable\": false\r\n"
                              "    },\r\n"
                              "    {\r\n"
                              "        \"CMD List\": \"\xC3\xA9\\t\\\"x\\\"\",\r\n"
                              "        \"Send Button\": \"hex\",\r\n"
                              "        \"Hex\": true,\r\n"
                              "        \"editable\": true\r\n"
                              "    }\r\n"
                              "]";
    // read_all opens the file without text mode, so the CR LF line ends are compared as stored.
    // The golden text has no line end after the closing bracket.
    EXPECT_EQ(read_all(default_file), golden);
}

TEST_F(ConsoleFilesTest, SaveAsToANewFileMakesItCurrentWithoutASuccessBox)
{
    table()->loads(kOpened);
    const QString path = dir.filePath("new.json");
    modal_helper->arm(modal::choose_file(path));
    click(view()->get_quick_cmd_save_as_btn());
    ASSERT_EQ(modal_helper->shown().size(), 1);
    EXPECT_EQ(modal_helper->seen().at(0).title, "File Select");
    EXPECT_EQ(modal_helper->seen().at(0).name_filters, (QStringList{"Json File (*.json)", "All Files (*)"}));
    EXPECT_EQ(modal_helper->seen().at(0).directory, QDir(root.home()).absolutePath());
    EXPECT_EQ(read_all(path), QuickCommandFile::serialize(kOpened));
    EXPECT_EQ(label(), "new.json");

    // Save then goes to the new file.
    table()->append_row("more", "MORE");
    modal_helper->arm(modal::press(QMessageBox::Ok));
    click(view()->get_quick_cmd_save_btn());
    // The appended row is missing from what Save as wrote, so equality here needs a second write
    // to the same file.
    EXPECT_EQ(QuickCommandFile::read(path), table()->dumps());

    // A cancelled dialog changes nothing.
    modal_helper->arm(modal::cancel());
    click(view()->get_quick_cmd_save_as_btn());
    expect_current_file(path);
}

TEST_F(ConsoleFilesTest, SaveAsOverAnExistingFileAsksFirst)
{
    table()->loads(kOpened);
    // This content differs from the serialized table, so an overwrite can't go unnoticed.
    const QByteArray old = "[]";
    struct Case {
        const char* what;
        testing::ModalAction answer;
        bool written;
    };
    // Yes has to come last: it makes its file current, and the refused cases expect the default
    // file and its label.
    const QList<Case> cases{
        {"answered No", modal::press(QMessageBox::No), false},
        {"closed", modal::close_window(), false},
        {"answered Yes", modal::press(QMessageBox::Yes), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file of its own for each case, so the earlier answers leave no trace in it.
        const QString path = dir.filePath(QStringLiteral("existing %1.json").arg(c.what));
        write_all(path, old);
        const qsizetype seen = modal_helper->seen().size();
        modal_helper->arm(choose_file_to_replace(path)).arm(c.answer);
        click(view()->get_quick_cmd_save_as_btn());
        ASSERT_EQ(modal_helper->seen().size(), seen + 2);
        const testing::ModalSeen& question = modal_helper->seen().at(seen + 1);
        EXPECT_EQ(question.title, "File Exists");
        EXPECT_EQ(question.text, "File already exists, do you want to overwrite?");
        EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
        if (c.written) {
            EXPECT_EQ(read_all(path), QuickCommandFile::serialize(kOpened));
            EXPECT_EQ(label(), QFileInfo(path).fileName());
            expect_current_file(path);
        } else {
            EXPECT_EQ(read_all(path), old);
            EXPECT_EQ(label(), "default_cmd.json");
            expect_current_file(default_file);
        }
    }
    EXPECT_EQ(modal_helper->shown().size(), modal_helper->seen().size());  // no success box
}

TEST_F(ConsoleFilesTest, SaveAsQuestionLeftUnansweredCountsAsNoAfterFiveSeconds)
{
    table()->loads(kOpened);
    const QString path = dir.filePath("existing.json");
    write_all(path, "[]");
    // No button is pressed on the question, so the click below returns only if the box closes by
    // itself.
    modal_helper->arm(choose_file_to_replace(path)).arm(modal::leave_open());
    click(view()->get_quick_cmd_save_as_btn());  // returns when the box has closed itself
    ASSERT_EQ(modal_helper->seen().size(), 2);
    EXPECT_EQ(modal_helper->seen().at(1).title, "File Exists");
    EXPECT_EQ(read_all(path), "[]");
    expect_current_file(default_file);
}

TEST_F(ConsoleFilesTest, ASaveThatFailsPartWayLeavesTheOldFileAndShowsTheError)
{
    // The save runs in a child whose soft file-size limit, lowered just
    // before the click, is below the table's size; SIGXFSZ is ignored there,
    // so the write fails with "File too large", as root too.
    const QString path = dir.filePath("current.json");
    const QByteArray old = QuickCommandFile::serialize(kOpened);
    write_all(path, old);
    for (const char* button : {"save", "save-as"}) {
        SCOPED_TRACE(button);
        QProcess child;
        // Starts from the parent's environment, because a list with the one variable alone would
        // drop the rest, such as the search paths.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        // The last argument is the old file's size plus 100, so 400 bytes would give 500: enough
        // for the old content, but less than the new table needs.
        child.start(CONSOLE_SAVE_PROBE, {button, path, QString::number(old.size() + 100)});
        // False on a timeout and also when the child could not start, so a probe that won't run
        // fails here and not in the output checks.
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        // The failed save is expected and read from the output; a non-zero exit code means the
        // child itself went wrong.
        ASSERT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
        // The view makes this a comparison of text; two plain char pointers would compare
        // addresses.
        const QString expected =
            button == QByteArrayView("save") ? "Failed to save JSON file: " : "Failed to save as JSON file: ";
        EXPECT_TRUE(out.contains("BOX Error|" + expected)) << out.toStdString();
        EXPECT_TRUE(out.contains("File too large")) << out.toStdString();
        // The file keeps what it held, and a file made current before the
        // failing write stays current.
        EXPECT_TRUE(out.contains("KEPT")) << out.toStdString();
        EXPECT_TRUE(out.contains("CURRENT " + path)) << out.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"current.json"});  // no temporary left
        // Gives the second button the same starting file even when an expectation above has
        // failed.
        write_all(path, old);
    }
}

}  // namespace
}  // namespace tessara::test
