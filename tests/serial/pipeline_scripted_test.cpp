// The pipeline with its port thread running over a scripted dongle on
// virtual time: callers on several threads, and the quiet time as an option.

#include "scripted_dongle.h"

#include <gtest/gtest.h>

#include <future>

namespace tessara::test {
namespace {

TEST(ScriptedPipeline, TwoCallersAtOnceEachGetEveryLineWhileBothWait)
{
    ScriptedDongle dongle;
    ASSERT_TRUE(dongle.pipeline().connect_equip(dongle.port_name(), 921600));
    // A's reply begins 0.6 s after A (inside its 1 s of patience), B's 0.9 s
    // after B, so both wait when the lines come.  Time stands still while the
    // two callers start, so B leaves right after A on every run.
    dongle.on(">A", ScriptedDongle::Reply{{"a1", "a2"}, 0.6, 0.1});
    dongle.on(">B", ScriptedDongle::Reply{{"b1"}, 0.9});
    dongle.clock().hold(true);
    auto a = std::async(std::launch::async, [&] {
        return dongle.pipeline().execute(QStringLiteral(">A\r\n"), {.read_response = true, .show_cmd = false});
    });
    ASSERT_TRUE(dongle.wait_for_written(1));
    auto b = std::async(std::launch::async, [&] {
        return dongle.pipeline().execute(QStringLiteral(">B\r\n"), {.read_response = true, .show_cmd = false});
    });
    ASSERT_TRUE(dongle.wait_for_written(2));
    dongle.clock().hold(false);
    const QStringList expected{"a1", "a2", "b1"};
    EXPECT_EQ(a.get(), expected);
    EXPECT_EQ(b.get(), expected);
    EXPECT_EQ(dongle.written(), (QList<QByteArray>{">A\r\n", ">B\r\n"}));
}

TEST(ScriptedPipeline, TheQuietTimeIsAnOptionOfThePipeline)
{
    for (const double quiet : {1.0, 0.2}) {
        SerialManagerOptions options = SerialManagerOptions::zolten();
        options.response_wait_time = quiet;
        ScriptedDongle dongle(ScriptedDongle::Kind::Zolten, options);
        EXPECT_EQ(dongle.manager().response_collector().response_wait_time(), quiet);
        ASSERT_TRUE(dongle.pipeline().connect_equip(dongle.port_name(), 921600));
        dongle.on(">BATT", {"POWER=80"});
        const double start = dongle.clock().now();
        EXPECT_EQ(dongle.pipeline().execute(QStringLiteral(">BATT\r\n"), {.read_response = true}),
                  QStringList{"POWER=80"});
        const double took = dongle.clock().now() - start;
        // The quiet time, noticed by a check every 0.1 s, and a few passes
        // until the caller looks at the clock again.
        EXPECT_GT(took, quiet) << quiet;
        EXPECT_LT(took, quiet + 0.5) << quiet;
    }
}

}  // namespace
}  // namespace tessara::test
