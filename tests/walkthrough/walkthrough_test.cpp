// The README's three walk-throughs on the real program under a private X
// server: the main window and the BLE tool on the two dongle simulators
// started as the README starts them, and the WAV test window on simulated
// Pellion units through tools/run_on_simulators.sh.  The walk itself runs
// inside the program (walk_driver.h, preloaded); this side starts what the
// README starts, types into the simulator when the walk asks, and checks
// what the simulator received.  The pictures of every step land in
// walk-<name>/ in this test's build folder.

#include "checkout_paths.h"
#include "xvfb_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

using tessara::testing::copy_folder;
using tessara::testing::XvfbSession;

namespace {

/// A dongle simulator started as the README starts it, its input a pipe the
/// test types into.
class Simulator {
public:
    Simulator(const QString& kind, const QString& link)
    {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(DONGLE_SIM, {"--kind", kind, "--link", link});
        started_ = process_.waitForStarted(10000);
        QDeadlineTimer deadline(10000);
        while (started_ && !QFileInfo(link).isSymLink() && !deadline.hasExpired()) QThread::msleep(20);
        started_ = started_ && QFileInfo(link).isSymLink();
    }
    ~Simulator()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool started() const { return started_; }
    void type(const QByteArray& line)
    {
        process_.write(line + "\n");
        process_.waitForBytesWritten(3000);
    }
    /// What it printed: one "<- command" line per command received.
    const QString& output()
    {
        process_.waitForReadyRead(100);
        output_ += QString::fromLocal8Bit(process_.readAll());
        return output_;
    }

private:
    QProcess process_;
    bool started_ = false;
    QString output_;
};

class Walkthrough : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xwininfo"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
        }
        ASSERT_TRUE(home.isValid() && runtime.isValid());
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(x.start()) << x.error().toStdString();
    }

    QString shots(const QString& walk) const
    {
        const QString folder = QString::fromUtf8(tessara::test::path_in(SHOT_DIR, "walk-")) + walk;
        QDir(folder).removeRecursively();
        return folder;
    }
    QProcessEnvironment environment(const QString& walk) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("TESSARA_WALK", walk);
        env.insert("TESSARA_WALK_SHOTS", shots(walk));
        env.remove("CALDERIX_SIM_UNITS");
        return env;
    }

    /// Runs until the walk ends, answering its requests with `answer`; the
    /// walk's report.
    QString walk(const std::function<void(const QString&)>& answer = {}, int timeout_ms = 150000)
    {
        QDeadlineTimer deadline(timeout_ms);
        int answered = 0;
        while (!deadline.hasExpired()) {
            x.program()->waitForReadyRead(100);
            const QString out = x.program_output();
            const QStringList waits = out.split('\n').filter(QRegularExpression("^WALK WAIT "));
            for (; answered < waits.size(); ++answered) {
                if (answer) answer(waits[answered].mid(10).trimmed());
            }
            if (out.contains("WALK PASS") || out.contains("WALK FAIL")) break;
            if (x.program()->state() == QProcess::NotRunning) break;
        }
        x.program()->waitForFinished(30000);
        return x.program_output();
    }
    static void expect_passed(const QString& report)
    {
        for (const QString& line : report.split('\n')) {
            if (line.startsWith("WALK STEP") || line.startsWith("WALK NOTE")) std::printf("%s\n", qPrintable(line));
        }
        EXPECT_TRUE(report.contains("WALK PASS")) << report.toStdString();
        EXPECT_FALSE(report.contains("WALK FAIL")) << report.toStdString();
    }

    /// The program's folder: the delivered files, as build/bin holds them.
    QString program_root()
    {
        const QString root = home.filePath("tessara");
        EXPECT_TRUE(copy_folder(DEPENDENCES_DIR, root + "/dependences"));
        return root;
    }

    /// The program started by hand on both simulators' ports, as the README
    /// walks it, with the walk driver loaded.
    QProcessEnvironment on_both_simulators(const QString& walk)
    {
        QProcessEnvironment env = environment(walk);
        env.insert("TESSARA_ROOT", program_root());
        env.insert("TESSARA_EXTRA_PORTS", runtime.filePath("zolten-sim") + ":" + runtime.filePath("zarvo-sim"));
        env.insert("LD_PRELOAD", WALK_DRIVER);
        return env;
    }

    XvfbSession x;
    QTemporaryDir home;
    QTemporaryDir runtime;
};

TEST_F(Walkthrough, MainWindowOnTheZoltenSimulator)
{
    Simulator zolten("zolten", runtime.filePath("zolten-sim"));
    Simulator zarvo("zarvo", runtime.filePath("zarvo-sim"));
    ASSERT_TRUE(zolten.started() && zarvo.started());
    const QProcessEnvironment env = on_both_simulators("main");
    ASSERT_TRUE(x.run(TESSARA_PROGRAM, {}, env)) << x.error().toStdString();
    const QString report = walk([&](const QString& request) {
        if (request == "typed-device") zolten.type("DEVICE=0A0B0C0D0E0F RSSI=-52 NAME=Typed Earbuds CLASS=240404");
        if (request == "idle") zolten.type("IDLE");
    });
    expect_passed(report);
    // Each command the program sends shows in the simulator's terminal.
    QDeadlineTimer deadline(5000);
    while (!zolten.output().contains("<- >CONN=112233445566\\r\\n") && !deadline.hasExpired()) QThread::msleep(50);
    for (const char* command : {"<- >SYS_INFO_GET=?\\r\\n", "<- >SN_INFO_GET=?\\r\\n", "<- >GET_CONN_INFO\\r\\n",
                                "<- >SEARCH=5\\r\\n", "<- >SEARCH STOP\\r\\n", "<- >OPEN A2DP\\r\\n"}) {
        EXPECT_TRUE(zolten.output().contains(command)) << command << "\n" << zolten.output().toStdString();
    }
}

TEST_F(Walkthrough, BleToolOnTheZarvoSimulator)
{
    Simulator zolten("zolten", runtime.filePath("zolten-sim"));
    Simulator zarvo("zarvo", runtime.filePath("zarvo-sim"));
    ASSERT_TRUE(zolten.started() && zarvo.started());
    const QProcessEnvironment env = on_both_simulators("ble");
    ASSERT_TRUE(x.run(TESSARA_PROGRAM, {}, env)) << x.error().toStdString();
    expect_passed(walk());
    for (const char* command : {"<- >Fireware_Version_Get", "<- >SD:Scan_Start",
                                "<- >SD:Connect=", "<- >SD:Service_Discovery", "<- >SD:Scan_Stop"}) {
        EXPECT_TRUE(zarvo.output().contains(command)) << command << "\n" << zarvo.output().toStdString();
    }
}

TEST_F(Walkthrough, WavTestWindowOnSimulatedUnits)
{
    QProcessEnvironment env = environment("wav");
    env.insert("TESSARA_LAUNCHER", QStringLiteral("env LD_PRELOAD=") + WALK_DRIVER);
    ASSERT_TRUE(x.run("bash", {RUN_ON_SIMULATORS, BUILD_DIR}, env)) << x.error().toStdString();
    const QString report = walk();
    expect_passed(report);
    EXPECT_TRUE(report.contains("Pellion units:    Zilvar*2")) << report.toStdString();
    EXPECT_EQ(x.program()->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(x.program()->exitCode(), 0) << report.toStdString();
}

}  // namespace
