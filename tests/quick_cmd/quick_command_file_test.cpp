/*
 * Checks the quick-command file format from record to bytes and back, and what reading and saving
 * do when they fail. Rows travel from a record list through the serialiser or writer to a file,
 * then through the parser or reader into a table, whose dump is compared with the start. Failures
 * arrive as a thrown QuickCommandFileError whose text is checked in part. Tests that touch the
 * disk work in their own temporary folder, apart from the one that reads the delivered defaults.
 * The save that breaks off half-way runs in a child process, because a file-size limit holds for a
 * whole process.
 */
#include "awkward_paths.h"
#include "checkout_paths.h"
#include "models/quick_command_file.h"
#include "widgets/cmd_btn_table.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using tessara::CMDBtnTable;
using tessara::QuickCommandFile;
using tessara::QuickCommandFileError;
using tessara::QuickCommandRecord;

namespace {

// A failed open is only recorded, because gtest's ASSERT macros can't be used in a function that
// returns a value. The caller then goes on with empty bytes.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// A failed ASSERT leaves only this helper, not the test that called it. The file is closed when
// the helper returns, so the bytes are there for other processes to read.
void write_all(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

/// Loads `bytes` into `table` as a window does: parse first, then loads.
std::optional<QString> load_into(CMDBtnTable& table, const QByteArray& bytes)
{
    // When parse throws, loads is never reached, so the table keeps its rows. An empty optional
    // means the load succeeded; otherwise the error text is returned.
    try {
        table.loads(QuickCommandFile::parse(bytes));
        return std::nullopt;
    } catch (const QuickCommandFileError& e) {
        return e.text();
    }
}

// Between them the rows cover all four pairs of the two flags, escape texts written as plain
// backslash and letter, non-ASCII text with quotes and a backslash, and real control characters.
// In `\x01g` the g ends the hex escape because it is no hex digit; a letter from a to f there
// would become part of the number.
const QList<QuickCommandRecord> mixed{
    {">SYS_INFO_GET=?\\r\\n", "Info", false, false},
    {QString::fromUtf8("查询 \"名字\" C:\\path"), QString::fromUtf8("中文"), false, true},
    {QStringLiteral("a\nb\rc\td\be\ff\x01g\x1f"), QStringLiteral("ctl"), true, true},
    {"AT", "hex", true, false},
};

}  // namespace

TEST(QuickCommandFile, WritesTheDeliveredLayoutByteForByte)
{
    const QByteArray expected = QByteArray("[\r\n"
                                           "    {\r\n"
                                           "        \"CMD List\": \">SYS_INFO_GET=?\\\\r\\\\n\",\r\n"
                                           "        \"Send Button\": \"Info\",\r\n"
                                           "        \"Hex\": false,\r\n"
                                           "        \"editable\": false\r\n"
                                           "    },\r\n"
                                           "    {\r\n"
                                           "        \"CMD List\": \"") +
                                QString::fromUtf8("查询 \\\"名字\\\" C:\\\\path").toUtf8() +
                                QByteArray("\",\r\n"
                                           "        \"Send Button\": \"") +
                                QString::fromUtf8("中文").toUtf8() +
                                QByteArray("\",\r\n"
                                           "        \"Hex\": false,\r\n"
                                           "        \"editable\": true\r\n"
                                           "    },\r\n"
                                           "    {\r\n"
                                           "        \"CMD List\": \"a\\nb\\rc\\td\\be\\ff\\u0001g\\u001f\",\r\n"
                                           "        \"Send Button\": \"ctl\",\r\n"
                                           "        \"Hex\": true,\r\n"
                                           "        \"editable\": true\r\n"
                                           "    },\r\n"
                                           "    {\r\n"
                                           "        \"CMD List\": \"AT\",\r\n"
                                           "        \"Send Button\": \"hex\",\r\n"
                                           "        \"Hex\": true,\r\n"
                                           "        \"editable\": false\r\n"
                                           "    }\r\n"
                                           "]");
    EXPECT_EQ(QuickCommandFile::serialize(mixed), expected);
    // An empty list gets no line break between its brackets, unlike a list with rows.
    EXPECT_EQ(QuickCommandFile::serialize({}), "[]");

    QTemporaryDir dir;
    const QString path = dir.filePath("cmd.json");
    QuickCommandFile::write(path, mixed);
    EXPECT_EQ(read_all(path), expected);  // no byte-order mark, no final line break
}

TEST(QuickCommandFile, WritingAndReadingGivesTheSameRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cmd.json");
    CMDBtnTable table;
    table.loads(mixed);
    // Checking the table alone first separates a row changed by the table from one changed by the
    // file.
    EXPECT_EQ(table.dumps(), mixed);
    QuickCommandFile::write(path, table.dumps());
    CMDBtnTable again;
    again.loads(QuickCommandFile::read(path));
    EXPECT_EQ(again.dumps(), mixed);

    // The file already holds four longer records, so any old bytes left behind the new ones would
    // show in the comparison.
    QuickCommandFile::write(path, {});
    EXPECT_EQ(read_all(path), "[]");
    // This table still has four rows, so the empty load must also clear what was there.
    again.loads(QuickCommandFile::read(path));
    EXPECT_EQ(again.rowCount(), 0);
}

// The two flags follow different rules for strings. "Hex" is true for "YES", "TRUE" and "1", but
// false for "on" and for " true", whose leading space isn't trimmed. "editable" is true for any
// non-empty string tried here, even "false" and "0". Other values go by their truth in both: null,
// zero and empty arrays or objects are false, while 2, [0] and {"x": 0} are true. A missing "Hex"
// is false and a missing "editable" is true.
TEST(QuickCommandFile, FlagsAreReadByTheirTruth)
{
    struct Case {
        const char* member;  ///< the "Hex" and "editable" members of one record, as JSON
        bool hex;
        bool editable;
    };
    const QList<Case> cases{
        {"", false, true},
        {R"("Hex": true, "editable": false)", true, false},
        {R"("Hex": "YES", "editable": "false")", true, true},
        {R"("Hex": "TRUE", "editable": "")", true, false},
        {R"("Hex": "1", "editable": "0")", true, true},
        {R"("Hex": " true", "editable": null)", false, false},
        {R"("Hex": "on", "editable": 0)", false, false},
        {R"("Hex": "no", "editable": 0.0)", false, false},
        {R"("Hex": "false", "editable": 2)", false, true},
        {R"("Hex": "0", "editable": -1.5)", false, true},
        {R"("Hex": "", "editable": [])", false, false},
        {R"("Hex": 0, "editable": [0])", false, true},
        {R"("Hex": 2, "editable": {})", true, false},
        {R"("Hex": null, "editable": {"a": 1})", false, true},
        {R"("Hex": [], "editable": true)", false, true},
        {R"("Hex": [1], "editable": true)", true, true},
        {R"("Hex": {}, "editable": true)", false, true},
        {R"("Hex": {"x": 0}, "editable": true)", true, true},
        {R"("Hex": false)", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        QByteArray json = R"([{"CMD List": "c", "Send Button": "b")";
        // The comma is added only together with a member. A comma straight before the closing
        // brace would be invalid JSON, and the case for missing flags would fail in the parser
        // instead of testing the defaults.
        if (*c.member != '\0') json += QByteArray(", ") + c.member;
        json += "}]";
        const QList<QuickCommandRecord> records = QuickCommandFile::parse(json);
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].hex, c.hex);
        EXPECT_EQ(records[0].editable, c.editable);
    }
    // Texts are taken as they are; missing ones are empty; other keys are ignored.
    const auto records = QuickCommandFile::parse(R"([{"CMD List": "  >AT  ", "other": 1}, {}])");
    // The spaces around >AT stay, and the empty object still makes a row, with empty texts and the
    // default flags.
    EXPECT_EQ(records, (QList<QuickCommandRecord>{{"  >AT  ", "", false, true}, {"", "", false, true}}));
}

TEST(QuickCommandFile, RefusedFilesLeaveTheTableAsItWas)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* error;  ///< a part of the error text
    };
    // Positions in the messages count from 0, so the number 3 after two objects is element 2.
    // Several cases put a valid record before the bad one, to show that a file is taken whole or
    // not at all. The byte-order mark is valid UTF-8 and has its own message.
    const QList<Case> refused{
        {"bad UTF-8", "[{\"CMD List\": \"\xff\xfe\", \"Send Button\": \"b\"}]", "UTF-8"},
        {"an overlong encoding", "[{\"CMD List\": \"\xc0\xaf\"}]", "UTF-8"},
        {"a byte-order mark", "\xEF\xBB\xBF[]", "byte-order mark"},
        {"not JSON", "[{\"CMD List\": ", "not valid JSON"},
        {"an empty file", "", "not valid JSON"},
        {"garbage after the array", "[] x", "not valid JSON"},
        {"two values", "\"\" \"\"", "not valid JSON"},
        {"a top-level number", "5", "not an array"},
        {"a top-level true", " true ", "not an array"},
        {"a top-level null", "null", "not an array"},
        {"a top-level string", "\"x\"", "not an array"},
        {"an object with members", "{\"CMD List\": \"a\"}", "not an array"},
        {"an element that is not an object after valid ones",
         "[{\"CMD List\": \"a\", \"Send Button\": \"b\"}, {\"CMD List\": \"c\"}, 3]", "element 2 is not an object"},
        {"a CMD List that is not a string", "[{\"CMD List\": \"a\"}, {\"CMD List\": 5, \"Send Button\": \"x\"}]",
         "record 1: \"CMD List\" is not a string"},
        {"a Send Button that is not a string", "[{\"CMD List\": \"a\", \"Send Button\": [\"x\"]}]",
         "record 0: \"Send Button\" is not a string"},
        {"a null CMD List", "[{\"CMD List\": null}]", "record 0: \"CMD List\" is not a string"},
    };
    // The table starts with rows, because an empty one couldn't show whether a refused load had
    // cleared it. Each case gets a fresh table, so one failure doesn't spill into the next.
    const QList<QuickCommandRecord> before{{"keep", "me", false, true}, {"and", "me", true, false}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        CMDBtnTable table;
        table.loads(before);
        const std::optional<QString> error = load_into(table, c.bytes);
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->contains(c.error)) << error->toStdString();
        EXPECT_EQ(table.dumps(), before);
    }
    // These values load as no rows, with or without white space around them, and they do clear the
    // table. They border on refused input above: `{}` and `""` load, but an object with members,
    // the string "x" and a file of no bytes at all are errors.
    const QList<QByteArray> empty_loads{"{}", "\"\"", " \r\n\t\"\" \n", "[]", " { } "};
    for (const QByteArray& bytes : empty_loads) {
        SCOPED_TRACE(bytes.toStdString());
        CMDBtnTable table;
        table.loads(before);
        EXPECT_EQ(load_into(table, bytes), std::nullopt);
        EXPECT_EQ(table.rowCount(), 0);
    }
}

TEST(QuickCommandFile, AMissingFileIsAnErrorThatNamesIt)
{
    QTemporaryDir dir;
    try {
        QuickCommandFile::read(dir.filePath("none.json"));
        // Reached only when the read didn't throw.
        ADD_FAILURE() << "no error";
    } catch (const QuickCommandFileError& e) {
        EXPECT_TRUE(e.text().contains("none.json")) << e.what();
    }
    try {
        // The writer doesn't create missing folders; it reports the path it couldn't write.
        QuickCommandFile::write(dir.filePath("no/such/folder/x.json"), mixed);
        ADD_FAILURE() << "no error";
    } catch (const QuickCommandFileError& e) {
        EXPECT_TRUE(e.text().contains("x.json")) << e.what();
    }
}

// Names that are no plain file: both readers refuse them at once with an
// error that names the path; a regular file and one named with 255 bytes
// load.
TEST(QuickCommandFile, OnlyRegularFilesAreReadAndNoneWaits)
{
    using namespace tessara::test;
    QTemporaryDir dir;
    // These bytes are the content given to the paths, so a readable one must give back exactly
    // `mixed`.
    const QByteArray bytes = QuickCommandFile::serialize(mixed);
    for (const AwkwardPath& p : awkward_paths(dir.path().toStdString(), bytes.toStdString(), ".json")) {
        SCOPED_TRACE(p.what);
        const QString path = QString::fromStdString(p.path);
        // Both readers go through the same checks. The braced list compiles only while the two
        // functions have the same signature.
        for (const auto read : {&QuickCommandFile::read, &QuickCommandFile::read_array}) {
            QList<QuickCommandRecord> records;
            QString error;
            // Opening a FIFO that has no writer normally blocks, so the time bound is part of the
            // check. The exception is caught inside the lambda and kept as text, which leaves
            // either rows or an error to look at afterwards.
            EXPECT_TRUE(returns_within(kCallBound, {p.path}, [&] {
                try {
                    records = read(path);
                } catch (const QuickCommandFileError& e) {
                    error = e.text();
                }
            }));
            if (is_readable_file(p.kind)) {
                EXPECT_EQ(records, mixed);
                EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            } else {
                EXPECT_TRUE(records.isEmpty());
                EXPECT_TRUE(error.startsWith("cannot open " + path)) << error.toStdString();
            }
        }
    }
}

// Saving replaces a regular file (or makes a new one, also through a link to
// nothing), names of 255 bytes included, and never replaces a folder, a
// FIFO, a device node or a link loop.
TEST(QuickCommandFile, ASaveReplacesOnlyARegularFileOrNothing)
{
    using namespace tessara::test;
    QTemporaryDir dir;
    const QByteArray old = QByteArrayLiteral("[]");
    for (const PathKind kind : kAllPathKinds) {
        SCOPED_TRACE(kind_name(kind));
        // 250 letters and ".json" make 255 bytes, the longest name common Linux file systems
        // allow. A temporary name made by adding a suffix to it would be too long.
        const QString name = kind == PathKind::LongName ? QString(250, 'n') + ".json" : QStringLiteral("cmd.json");
        // Each kind has a folder of its own, so the listing at the end shows only what saving over
        // that kind left.
        const QString folder = dir.filePath(kind_name(kind));
        ASSERT_TRUE(QDir().mkpath(folder));
        const std::string path = (folder + "/" + name).toStdString();
        make_path(kind, path, old.toStdString());
        // lstat looks at the link itself. stat would follow it and fail on a link loop, leaving no
        // type to compare.
        struct stat before {};
        ::lstat(path.c_str(), &before);
        // The second round saves over whatever the first one left, such as the file newly made
        // behind a dangling link.
        for (int round = 0; round < 2; ++round) {
            QString error;
            EXPECT_TRUE(returns_within(kCallBound, {path}, [&] {
                try {
                    QuickCommandFile::write(QString::fromStdString(path), mixed);
                } catch (const QuickCommandFileError& e) {
                    error = e.text();
                }
            }));
            struct stat after {};
            ::lstat(path.c_str(), &after);
            // A dangling link can't be read before the save, so is_readable_file doesn't cover it,
            // yet saving through it has to work.
            if (is_readable_file(kind) || kind == PathKind::DanglingLink) {
                EXPECT_TRUE(error.isEmpty()) << error.toStdString();
                EXPECT_EQ(QuickCommandFile::read(QString::fromStdString(path)), mixed);
            } else {
                EXPECT_TRUE(error.startsWith("cannot write ")) << error.toStdString();
                // The mask keeps only the file type, so a folder must still be a folder and a FIFO
                // a FIFO; permission bits aren't compared.
                EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
            }
        }
        // Nothing but what was there, and the second name of a loop.
        const QStringList left =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        EXPECT_LE(left.size(), 2) << left.join(' ').toStdString();
    }
}

TEST(QuickCommandFile, ASaveThatFailsPartWayLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cmd.json");
    const QByteArray old = QuickCommandFile::serialize(mixed);
    // The old content is a complete, valid file, so a cut or half-replaced one differs from it.
    write_all(path, old);
    // The writer runs in a child whose file-size limit (200 bytes) is far
    // below what it writes; SIGXFSZ is ignored there, so the write fails with
    // "File too large", as root too.
    QProcess probe;
    probe.start(WRITE_PROBE, {"200", path});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    // Exit code 1 means the write itself failed. The probe ends with 2 for wrong arguments or when
    // the limit can't be set, so a broken setup doesn't pass as the expected failure.
    EXPECT_EQ(probe.exitCode(), 1) << out.toStdString() << probe.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("File too large")) << out.toStdString();
    EXPECT_EQ(read_all(path), old);
    // Hidden files are listed too, since a temporary file may have a name that begins with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cmd.json"});  // no temporary left

    // The same child without a limit writes the file.
    probe.start(WRITE_PROBE, {"0", path});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardOutput().toStdString();
    // Success with the same path and records shows that the limit caused the earlier failure, and
    // not the path.
    EXPECT_NE(read_all(path), old);
}

TEST(QuickCommandFile, TheDeliveredDefaultFilesLoadAndEndTheirCommandsAsTheirWindowSendsThem)
{
    const QString folder = DELIVERED_DEPENDENCES;
    const QString main_path = folder + "/default_cmd.json";
    const QString ble_path = folder + "/default_zarvo_cmd.json";
    const auto main_rows = QuickCommandFile::read(main_path);
    const auto ble_rows = QuickCommandFile::read(ble_path);
    ASSERT_FALSE(main_rows.isEmpty());
    ASSERT_FALSE(ble_rows.isEmpty());
    // Written by our writer.
    EXPECT_EQ(QuickCommandFile::serialize(main_rows), read_all(main_path));
    EXPECT_EQ(QuickCommandFile::serialize(ble_rows), read_all(ble_path));

    bool main_read_only = false;
    for (const QuickCommandRecord& r : main_rows) {
        SCOPED_TRACE(r.cmd.toStdString());
        // The main window turns the escape texts into CR LF and adds nothing.
        EXPECT_TRUE(r.cmd.startsWith('>'));
        // These are four characters, backslash, r, backslash, n, and the next check rules out real
        // CR or LF characters in the command.
        EXPECT_TRUE(r.cmd.endsWith("\\r\\n"));
        EXPECT_FALSE(r.cmd.contains('\r') || r.cmd.contains('\n'));
        EXPECT_FALSE(r.btn.isEmpty());
        EXPECT_FALSE(r.hex);
        main_read_only |= !r.editable;
    }
    EXPECT_TRUE(main_read_only);

    // The BLE tool sends a row's text unchanged: CR LF where the dongle's
    // command has it, none for ">SD:Connect_Cancel".
    bool ble_read_only = false;
    bool has_cancel = false;
    for (const QuickCommandRecord& r : ble_rows) {
        SCOPED_TRACE(r.cmd.toStdString());
        EXPECT_TRUE(r.cmd.startsWith(">SD:") || r.cmd == ">Fireware_Version_Get\r\n");
        // Matching by prefix and then comparing the whole text catches a cancel command that ends
        // in CR LF. With equality as the condition, such a row would go to the other branch and
        // pass.
        if (r.cmd.startsWith(">SD:Connect_Cancel")) {
            has_cancel = true;
            EXPECT_EQ(r.cmd, ">SD:Connect_Cancel");
        } else {
            EXPECT_TRUE(r.cmd.endsWith("\r\n"));
            // Together with the ending checked above, a single CR means that no second CR LF hides
            // inside the command.
            EXPECT_EQ(r.cmd.count('\r'), 1);
        }
        EXPECT_FALSE(r.cmd.contains("\\r"));
        ble_read_only |= !r.editable;
    }
    EXPECT_TRUE(ble_read_only);
    // Without this, a file that lost its cancel row would pass, because the exact comparison in
    // the loop would never run.
    EXPECT_TRUE(has_cancel);
}
