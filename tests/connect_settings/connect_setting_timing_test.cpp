// The general fetch's 10 s limit at the dongle's real timing (1 s quiet
// time): a dongle too slow for it leaves the window usable, the general part
// not fetched, and the abandoned worker's late outcome never reaches it.
// Closing the window while a read is under way waits a bounded time; the
// fetch left running ends by itself later, through a model still alive.

#include "connect_setting_window_fixture.h"

#include "models/get_general_set_thread.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace tessara::test {
namespace {

class ConnectSettingTiming : public ConnectSettingWindow {
protected:
    ConnectSettingTiming() : ConnectSettingWindow(std::nullopt) {}
};

TEST_F(ConnectSettingTiming, ASlowDongleIsAbandonedAtTheLimit)
{
    // The HFP and AVRCP profile reads keep talking until their 5 s time-out.
    QStringList chatter;
    for (int i = 0; i < 16; ++i) {
        chatter.append(QStringLiteral("PROFILE_BUSY"));
    }
    sim.on(">PROFILE_GET=1", chatter, 400, 400);
    sim.on(">PROFILE_GET=2", chatter, 400, 400);
    open("Zolten");
    int workers_gone = 0;
    presenter->set_timing({.general_worker_gone = [&workers_gone] { ++workers_gone; }});
    QTest::mouseClick(view()->get_general_set_refresh_btn(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !view()->isEnabled(); }, 3000));
    ASSERT_TRUE(wait_until([&] { return view()->isEnabled(); }, 14000));
    // Given back by the limit while the worker still runs.
    EXPECT_EQ(workers_gone, 0);
    EXPECT_TRUE(pane_has("Reading profile statuses..."));
    EXPECT_FALSE(view()->get_vol_spinbox()->isEnabled());
    EXPECT_FALSE(view()->get_apply_btn()->isEnabled());  // neither part fetched
    EXPECT_TRUE(view()->get_general_set_refresh_btn()->isEnabled());

    // The worker ends on its own and is deleted; nothing of it arrives (what
    // it sent before it ended came before its end).
    ASSERT_TRUE(wait_until([&] { return workers_gone == 1; }, 15000));
    EXPECT_FALSE(pane_has("General settings fetched"));
    EXPECT_FALSE(pane_has("General settings fetch failed: no valid data returned"));
    EXPECT_FALSE(view()->get_vol_spinbox()->isEnabled());
    EXPECT_FALSE(view()->get_apply_btn()->isEnabled());
    EXPECT_TRUE(view()->isEnabled());
}

TEST_F(ConnectSettingTiming, ClosingDuringAReadWaitsBoundedAndTheFetchEndsLaterByItself)
{
    // The HFP profile read keeps talking until its 5 s time-out.
    QStringList chatter;
    for (int i = 0; i < 16; ++i) {
        chatter.append(QStringLiteral("PROFILE_BUSY"));
    }
    sim.on(">PROFILE_GET=1", chatter, 400, 400);
    open("Zolten");
    presenter->set_timing({.close_wait_ms = 300});
    QTest::mouseClick(view()->get_general_set_refresh_btn(), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return commands().contains(">PROFILE_GET=1"); }, 15000))
        << commands().join(' ').toStdString();
    const auto workers = presenter->findChildren<GetGeneralSetThread*>();
    ASSERT_EQ(workers.size(), 1);
    const QPointer<GetGeneralSetThread> worker = workers.first();

    QElapsedTimer closing;
    closing.start();
    presenter.reset();
    EXPECT_LT(closing.elapsed(), 2000);  // not the rest of the 5 s read
    ASSERT_FALSE(worker.isNull());       // still reading, now on its own

    // The read ends by its time-out; the worker reads nothing more and is gone.
    ASSERT_TRUE(wait_until([&] { return worker.isNull(); }, 15000));
    EXPECT_FALSE(commands().contains(">PROFILE_GET=2"));
}

}  // namespace
}  // namespace tessara::test
