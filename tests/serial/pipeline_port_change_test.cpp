// The pipeline's write notice and its rule that commands meant for one port
// never reach another: over a scripted dongle with the port thread running.

#include "log_capture.h"
#include "scripted_dongle.h"

#include <gtest/gtest.h>

namespace tessara::test {
namespace {

TEST(PipelinePortChange, AWriteNoticeTellsTheWriteOrWithdrawsTheCommand)
{
    ScriptedDongle dongle;
    ASSERT_TRUE(dongle.pipeline().connect_equip(dongle.port_name(), 921600));
    auto notice = std::make_shared<WriteNotice>();
    dongle.pipeline().send_command_async(QStringLiteral(">DISC\r\n"), {.write_notice = notice});
    EXPECT_TRUE(notice->wait_written(std::chrono::seconds(3)));
    EXPECT_EQ(dongle.written(), QList<QByteArray>{">DISC\r\n"});

    // No port open: nothing takes the command, so it is withdrawn and never written.
    ASSERT_TRUE(dongle.pipeline().disconnect_equip());
    dongle.clear_written();
    auto late = std::make_shared<WriteNotice>();
    dongle.pipeline().send_command_async(QStringLiteral(">DISC\r\n"), {.write_notice = late});
    EXPECT_FALSE(late->wait_written(std::chrono::milliseconds(100)));
    EXPECT_TRUE(late->withdrawn());
    ASSERT_TRUE(dongle.pipeline().connect_equip(dongle.port_name(), 921600));
    dongle.pipeline().send_command_async(QStringLiteral(">RST\r\n"));
    ASSERT_TRUE(dongle.wait_for_written(1));
    EXPECT_TRUE(dongle.wait_until_idle());
    EXPECT_EQ(dongle.written(), QList<QByteArray>{">RST\r\n"});
}

TEST(PipelinePortChange, CommandsQueuedForAFailedPortNeverReachTheNextOne)
{
    LogCapture log;
    ScriptedDongle dongle;
    dongle.wire().fail_next_opens = 1;
    EXPECT_FALSE(dongle.pipeline().connect_equip(QStringLiteral("first"), 921600));
    dongle.pipeline().send_command_async(QStringLiteral(">CONN=A1B2C3D4E5F6\r\n"));
    ASSERT_TRUE(dongle.pipeline().connect_equip(QStringLiteral("second"), 921600));
    dongle.pipeline().send_command_async(QStringLiteral(">RST\r\n"));
    ASSERT_TRUE(dongle.wait_for_written(1));
    EXPECT_TRUE(dongle.wait_until_idle());
    EXPECT_EQ(dongle.written(), QList<QByteArray>{">RST\r\n"});
    EXPECT_TRUE(log.contains(">CONN=A1B2C3D4E5F6"));
}

TEST(PipelinePortChange, ReopeningTheSamePortKeepsWhatWasQueued)
{
    ScriptedDongle dongle;
    // Queued before any port was asked for: kept for the first one opened.
    dongle.pipeline().send_command_async(QStringLiteral(">STATUS\r\n"));
    ASSERT_TRUE(dongle.pipeline().connect_equip(dongle.port_name(), 921600));
    ASSERT_TRUE(dongle.wait_for_written(1));
    ASSERT_TRUE(dongle.pipeline().disconnect_equip());
    dongle.pipeline().send_command_async(QStringLiteral(">RST\r\n"));
    ASSERT_TRUE(dongle.pipeline().connect_equip(dongle.port_name(), 921600));
    ASSERT_TRUE(dongle.wait_for_written(2));
    EXPECT_EQ(dongle.written(), (QList<QByteArray>{">STATUS\r\n", ">RST\r\n"}));
}

}  // namespace
}  // namespace tessara::test
