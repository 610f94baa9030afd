// The program's start-up with the BLE tool's presenter, each run in a child
// process: a default quick-command file that is missing or malformed, or a
// device store that cannot be opened, end it with code 1 after the error
// box; a program ended during a scan exits with 0 in bounded time.

#include "ble_program_root.h"
#include "checkout_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct ProbeRun {
    // Stays apart from any code the tests expect: run() also reports -1 for a child that crashed.
    int exit_code = -1;
    QString out;
    qint64 elapsed_ms = 0;
};

// Each test gets its own temporary root, which the child finds through TESSARA_ROOT, so a store or
// quick-command file left by one test can't reach another.
class BleStartup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        cmd_file = tessara::test::lay_out_ble_root(root.path());
        ASSERT_FALSE(cmd_file.isEmpty());
    }
    // Blocks until the child ends, for at most 60 s. A timeout is recorded with EXPECT_TRUE
    // because ASSERT_TRUE can't be used in a function that returns a value.
    ProbeRun run(const QStringList& args = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TESSARA_ROOT", root.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // HOME and the config folder also point into the root, which keeps the user's own settings
        // out of the run.
        env.insert("HOME", root.path());
        env.insert("XDG_CONFIG_HOME", root.path() + "/.config");
        p.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        p.start(BLE_STARTUP_PROBE, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        ProbeRun r;
        r.elapsed_ms = clock.elapsed();
        r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        return r;
    }
    void write_cmd_file(const QByteArray& content)
    {
        QFile file(cmd_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QTemporaryDir root;
    QString cmd_file;
};

TEST_F(BleStartup, AReadableRootStartsAndEndsWithZero)
{
    const ProbeRun r = run();
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("SHOWN"));
    // lay_out_ble_root() doesn't create this file, so its presence shows that the start made the
    // store inside the root.
    EXPECT_TRUE(QFile::exists(root.filePath("ble_devices.db")));
}

TEST_F(BleStartup, WhatTheToolCannotReadStopsTheStart)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    // The folder case has to stay last: the loop restores only the quick-command file, so a case
    // after it would still meet the folder.
    const Case cases[] = {
        {"missing file", [&] { QFile::remove(cmd_file); }},
        {"not JSON", [&] { write_cmd_file("not json"); }},
        {"a record that cannot load", [&] { write_cmd_file("[{\"CMD List\": 3}]"); }},
        {"store is a folder",
         [&] {
             // Earlier cases may have left a database here, and mkpath() fails where a file has
             // the name.
             QFile::remove(root.filePath("ble_devices.db"));
             ASSERT_TRUE(QDir(root.path()).mkpath("ble_devices.db"));
         }},
    };
    for (const Case& c : cases) {
        // QFile::copy() never overwrites, so whatever the previous case left has to go first.
        QFile::remove(cmd_file);
        ASSERT_TRUE(QFile::copy(DEFAULT_ZARVO_CMD, cmd_file));
        QFile::setPermissions(cmd_file, QFile::ReadOwner | QFile::WriteOwner);
        c.prepare();
        const ProbeRun r = run();
        EXPECT_EQ(r.exit_code, 1) << c.what << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("BOX|Error|")) << c.what << "\n" << r.out.toStdString();
        EXPECT_FALSE(r.out.contains("SHOWN")) << c.what;
    }
}

TEST_F(BleStartup, EndingTheProgramDuringAScanExitsWithZero)
{
    const ProbeRun r = run({"scan"});
    EXPECT_TRUE(r.out.contains("SCANNING")) << r.out.toStdString();
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_LT(r.elapsed_ms, 30000);
}

}  // namespace
