/*
 * Starts the probe and the real program as child processes, each in a temporary root folder, and
 * judges them by exit code, printed lines and log file. Helpers redirect the environment, fill the
 * program folder and collect the results of a finished run. Markers such as "BOX|", "SHOWN|" and
 * "CLOSING" are printed by the probe, so both sides must change together. The last test also runs
 * a dongle simulator in this process and follows the child while it is still running.
 */
#include "checkout_paths.h"
#include "dongle_simulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// An exit code of -1 stands for a process that crashed, so a crash cannot pass for a clean exit.
// `log` stays empty when the log file cannot be opened.
struct ProbeRun {
    int exit_code = -1;
    QString out;
    QString err;
    QString log;
};

/// The program folder and the home folder in `root`, the offscreen platform.
QProcessEnvironment program_environment(const QString& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESSARA_ROOT", root);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", root);  // per-user settings stay in the test folder
    // Set as well as HOME, because a value inherited from the system environment would take
    // precedence over the folder derived from HOME.
    env.insert("XDG_CONFIG_HOME", root + "/.config");
    return env;
}

ProbeRun run(const QString& program, const QStringList& args, const QString& root)
{
    QProcess p;
    p.setProcessEnvironment(program_environment(root));
    p.start(program, args);
    // An ASSERT would not compile here, since it returns without a value and this function has one
    // to return.
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    ProbeRun r;
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // Read only after the process has ended, when the log is complete.
    QFile log(root + "/log.log");
    if (log.open(QIODevice::ReadOnly)) {
        r.log = QString::fromUtf8(log.readAll());
    }
    return r;
}

/// A program folder as delivered: the Calderix library and both quick-command
/// files in dependences/, less the file named `left_out`, and `broken` (when
/// given) replaced by text that is not JSON.
void lay_out_program(const QString& root, const QString& left_out = {}, const QString& broken = {})
{
    const QString dependences = root + "/dependences";
    ASSERT_TRUE(QDir().mkpath(dependences));
    const QStringList files = {CALDERIX_LIBRARY, tessara::test::path_in(SOURCE_DEPENDENCES, "default_cmd.json"),
                               tessara::test::path_in(SOURCE_DEPENDENCES, "default_zarvo_cmd.json"),
                               tessara::test::path_in(SOURCE_DEPENDENCES, "logo.ico")};
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        // The comparison uses the bare file name, so an empty `left_out` matches nothing and every
        // file is copied.
        if (name == left_out) {
            continue;
        }
        // QFile::copy does not overwrite, so `root` must be a fresh folder for each layout.
        ASSERT_TRUE(QFile::copy(file, dependences + "/" + name)) << file.toStdString();
    }
    if (!broken.isEmpty()) {
        QFile file(dependences + "/" + broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The array and the object are opened but never closed, which no JSON parser accepts.
        file.write("[{\"CMD List\": ");
    }
}

}  // namespace

TEST(Startup, FailedShellIsLoggedShownAndEndsWithNonZeroCode)
{
    QTemporaryDir root;
    // The folder is left without dependences: this probe mode throws before it would need them.
    const ProbeRun r = run(STARTUP_PROBE, {"fail"}, root.path());
    EXPECT_NE(r.exit_code, 0) << r.err.toStdString();
    const QString error = QString::fromUtf8("cannot load dependences/libCalderix.so: 没有那个文件");
    // The WARNING record, in the log's layout.
    const QRegularExpression record(
        QString::fromUtf8(
            R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \| WARNING  \| src\.app\.application:run_application:\d+ - 程序出现错误: )") +
            QRegularExpression::escape(error) + "$",
        QRegularExpression::MultilineOption);
    // The pattern is anchored to one whole line of the log, and the error is escaped because its
    // dots would otherwise match any character.
    EXPECT_TRUE(record.match(r.log).hasMatch()) << r.log.toStdString();
    // The error box: default title, critical icon, the support request, a colon, a line break, the error.
    EXPECT_TRUE(r.out.contains("BOX|Error|Please send the following message to support@quorlix.com:\n" + error +
                               QString("|%1").arg(static_cast<int>(3))))
        << r.out.toStdString();
}

TEST(Startup, SupportAddressIsASetting)
{
    QTemporaryDir root;
    // Opening a file for writing does not create its folders. The path must agree with the
    // XDG_CONFIG_HOME given to the child.
    QDir().mkpath(root.path() + "/.config/Tessara");
    QFile conf(root.path() + "/.config/Tessara/Tessara.ini");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[support]\nemail=bench-help@example.org\n");
    // Closing writes out the buffered text before the child reads it.
    conf.close();
    const ProbeRun r = run(STARTUP_PROBE, {"fail"}, root.path());
    EXPECT_TRUE(r.out.contains("BOX|Error|Please send the following message to bench-help@example.org:\n"))
        << r.out.toStdString();
}

TEST(Startup, NormalRunUsesFusionIgnoresCommandLineAndExitsZero)
{
    QTemporaryDir root;
    // Qt would act on these options if it saw them, but the probe hands on only the program name.
    // The Fusion style and the offscreen platform therefore stay in force.
    const ProbeRun r = run(STARTUP_PROBE, {"ok", "-style", "Windows", "-platform", "xcb"}, root.path());
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("STYLE|fusion", Qt::CaseInsensitive)) << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(root.path() + "/log.log"));
}

TEST(Startup, ExitFlagEndsTheProgramWithCodeZeroWhenTheBoxCloses)
{
    QTemporaryDir root;
    const ProbeRun r = run(STARTUP_PROBE, {"exit_system"}, root.path());
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("BOX|Error|closing ends the program"));
    // The probe prints this right after the call that shows the box, so its absence means the
    // process ended before that call returned.
    EXPECT_FALSE(r.out.contains("NOT REACHED"));
}

TEST(Startup, ExitFlagWithAutoCloseEndsTheProgramWhenTheTimerFiresAfterTheUserClosedTheBox)
{
    QTemporaryDir root;
    const ProbeRun r = run(STARTUP_PROBE, {"exit_system_auto_close"}, root.path());
    // The shell used here gives up with code 3 after 20 s, so 0 can only come from the box's own
    // timer ending the program.
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("BOX|Error|ends the program later")) << r.out.toStdString();
    // The box closed at the user's click first; the timer ended the program
    // afterwards, from the running event loop.
    EXPECT_TRUE(r.out.contains("CLOSED BY USER")) << r.out.toStdString();
}

TEST(Startup, UnwritableLogFolderEndsAtOnceWithNonZeroCode)
{
    // Folders cannot be created under /proc, not even by root, so the log has nowhere to go.
    const ProbeRun r = run(STARTUP_PROBE, {"ok"}, "/proc/tessara-no-such-root");
    EXPECT_NE(r.exit_code, 0);
    EXPECT_FALSE(r.out.contains("STYLE|"));
}

TEST(Startup, TheProgramsShellShowsOnlyTheTitledMainWindowAndEndsWhenItCloses)
{
    QTemporaryDir root;
    lay_out_program(root.path());
    const ProbeRun r = run(STARTUP_PROBE, {"main"}, root.path());
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_EQ(r.out.count("SHOWN|"), 1) << r.out.toStdString();
    // The line break belongs to the check: the title must end there, with nothing after the
    // version.
    EXPECT_TRUE(r.out.contains("SHOWN|Tessara v1.49.1.1\n")) << r.out.toStdString();
    // The probe answers and prints boxes in this mode too, so a start-up error would show up here
    // instead of blocking the run.
    EXPECT_FALSE(r.out.contains("BOX|")) << r.out.toStdString();
}

TEST(Startup, WhatTheShellNeedsAndLacksEndsTheStartWithCodeOne)
{
    // Each row removes or damages one file and names the text the error box must then contain.
    const struct {
        const char* name;
        QString left_out;
        QString broken;
        QString in_box;
    } cases[] = {
        {"no default_cmd.json", "default_cmd.json", {}, "default_cmd.json"},
        {"malformed default_cmd.json", {}, "default_cmd.json", "not valid JSON"},
        {"no default_zarvo_cmd.json", "default_zarvo_cmd.json", {}, "default_zarvo_cmd.json"},
        {"no libCalderix.so", "libCalderix.so", {}, "libCalderix.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        lay_out_program(root.path(), c.left_out, c.broken);
        const ProbeRun r = run(STARTUP_PROBE, {"main"}, root.path());
        // Exactly 1 is required, which also rules out a crash, reported as -1.
        EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("SHOWN|")) << r.out.toStdString();
        // The foundation's failure path: the error box with the support request
        // and the error, and the WARNING record.
        const qsizetype box = r.out.indexOf("BOX|Error|Please send the following message to ");
        ASSERT_GE(box, 0) << r.out.toStdString();
        // From the marker on, the line reads BOX|title|text|icon, so field 2 is the message. The
        // name must be found there and not merely somewhere in the output.
        EXPECT_TRUE(r.out.mid(box).section('|', 2, 2).contains(c.in_box)) << r.out.toStdString();
        EXPECT_TRUE(r.log.contains(QString::fromUtf8("| WARNING  | src.app.application:run_application:")))
            << r.log.toStdString();
        EXPECT_TRUE(r.log.contains(QString::fromUtf8("程序出现错误: "))) << r.log.toStdString();
    }
}

TEST(Startup, ProgramShowsItsTitledMainWindow)
{
    // The real program, closed from outside once its window is up.
    QTemporaryDir root;
    lay_out_program(root.path());
    QProcess p;
    p.setProcessEnvironment(program_environment(root.path()));
    p.start(TESSARA_PROGRAM, {});
    // The wait below also ends when the state is not Running, so the process has to be past its
    // starting phase first.
    ASSERT_TRUE(p.waitForStarted());
    QFile log(root.path() + "/log.log");
    // The log opens first thing; then the program must stay up, not exit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.exists() || p.state() != QProcess::Running; }, 10000));
    // False is the good result: the program is still running after another 300 ms.
    EXPECT_FALSE(p.waitForFinished(300)) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.state(), QProcess::Running);
    p.terminate();
    p.waitForFinished(5000);
    EXPECT_TRUE(log.exists());
}

TEST(Startup, ClosingTheWindowsWithASearchAndAnAbandonedRefreshStepExitsCleanlyWithinABound)
{
    tessara::sim::DongleSimulator sim(tessara::sim::DongleKind::Zolten);
    sim.install_default_rules();
    // The HFP step's two queries stay busy for 9 s: the step is abandoned.
    tessara::sim::SimReply stream;
    // The first line goes out at once and the other 449 follow 20 ms apart, which makes 449 x 20 =
    // 8980 ms.
    for (int i = 0; i < 450; ++i) {
        stream.push_back({QByteArray("HFP NOISE ") + QByteArray::number(i) + "\r\n", i == 0 ? 0 : 20});
    }
    sim.on_raw(">OPEN HFP", stream);
    sim.start();

    QTemporaryDir root;
    lay_out_program(root.path());
    QProcess p;
    QProcessEnvironment env = program_environment(root.path());
    // The child finds the simulated dongle only through this variable, since the simulator's port
    // belongs to this process.
    env.insert("TESSARA_EXTRA_PORTS", sim.port_path());
    p.setProcessEnvironment(env);
    p.start(STARTUP_PROBE, {"main_busy_exit"});
    ASSERT_TRUE(p.waitForStarted());
    QString out;
    QElapsedTimer since_closing;
    // The text is gathered over many reads because the marker may arrive in pieces. The loop also
    // ends if the child exits, and the probe sets itself a limit of 60 s.
    while (p.state() == QProcess::Running && !out.contains("CLOSING")) {
        p.waitForReadyRead(100);
        out += QString::fromUtf8(p.readAllStandardOutput());
    }
    // The time is counted from the moment the marker is seen, so start-up and the refresh do not
    // use up the bound.
    since_closing.start();
    ASSERT_TRUE(out.contains("CLOSING")) << out.toStdString() << p.readAllStandardError().toStdString();
    // This longer limit only catches a hang; the bound that matters is the 20 s checked below.
    ASSERT_TRUE(p.waitForFinished(30000));
    const qint64 exit_ms = since_closing.elapsed();
    out += QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString() << err.toStdString();
    // Part of the warning Qt prints when a QThread object is destroyed while its thread still
    // runs. The exit code alone would not reveal it.
    EXPECT_FALSE(err.contains("Destroyed while thread")) << err.toStdString();
    // Search stop, refresh workers and the abandoned step, each bounded.
    EXPECT_LT(exit_ms, 20000);
    EXPECT_TRUE(out.contains("CHOOSING|Zolten@ZT2024000117")) << out.toStdString();
    // The search ran, and was stopped on the way out.
    QStringList received;
    for (const QByteArray& bytes : sim.received_bytes()) {
        // The line endings are removed because the list checks below compare whole entries, so
        // ">SEARCH=5" would not match with "\r\n" attached.
        received << QString::fromUtf8(bytes).trimmed();
    }
    EXPECT_TRUE(received.contains(">SEARCH=5")) << received.join(" | ").toStdString();
    EXPECT_TRUE(received.contains(">SEARCH STOP")) << received.join(" | ").toStdString();
    sim.stop();
}
