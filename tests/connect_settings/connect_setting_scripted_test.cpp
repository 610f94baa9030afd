// The connection-settings window over a scripted dongle (virtual time): a
// codec fetch nobody answers, an apply that writes off the GUI thread while
// the window stays live, and the accepted ranges of the refused values.

#include "scripted_dongle.h"

#include "../console/qt_printers.h"

#include "apis/zolten_api.h"
#include "components/a2dp_codec_table.h"
#include "cores/errors.h"
#include "log_capture.h"
#include "presenters/connect_setting_presenter.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "views/connect_setting_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace tessara::test {
namespace {

/// Holds a scripted dongle's clock until released.  A guard thread gives it
/// back after a while, so that a window that waits for the dongle on its GUI
/// thread cannot hang the run (its checks then fail).
class HeldClock {
public:
    explicit HeldClock(ScriptedDongle& dongle) : dongle_(dongle)
    {
        dongle_.clock().hold(true);
        // Started in the constructor body, when the mutex, the condition variable and the flag
        // already exist. wait_for() returns false only if released_ is still unset after 5 s, and
        // then the guard frees the clock itself.
        guard_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!cv_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; })) {
                dongle_.clock().hold(false);
            }
        });
    }
    ~HeldClock()
    {
        {
            // The flag changes under the mutex, so the guard cannot miss the wake-up between
            // testing it and going to sleep.
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
        // Joined before the members it uses are destroyed. The clock is then released here as
        // well, since a guard that was woken in time leaves it held.
        guard_.join();
        dongle_.clock().hold(false);
    }
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;

private:
    ScriptedDongle& dongle_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
    std::thread guard_;
};

// Runs the presenter against a dongle that answers by the rules given to dongle.on(). A test that
// sets no rules has a dongle that answers none of the reads, which the first test relies on.
class ConnectSettingScripted : public ::testing::Test {
protected:
    void SetUp() override
    {
        api = std::make_unique<ZoltenQAPI>(dongle.pipeline(), dongle.port_name());
        ASSERT_TRUE(api->connect());
    }
    void TearDown() override
    {
        // The clock is released first, because a test that stopped early may leave a write waiting
        // on it. The presenter goes before the api is closed, as it holds a plain pointer to it.
        dongle.clock().hold(false);
        presenter.reset();
        api->close();
    }

    // A failed ASSERT in this helper, as in the fetch helpers below, ends only the helper; the
    // calling test runs on with the failure recorded.
    void open(const QString& equipment_version = QStringLiteral("Zolten"))
    {
        presenter = std::make_unique<ConnectSettingPresenter>(equipment_version, api.get());
        view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view()));
    }
    ConnectSettingView* view() const { return presenter->view(); }
    A2DPCodecTable* table() const { return view()->get_a2dp_table_widget(); }
    QStringList pane() const
    {
        const QString text = view()->get_log_textedit()->toPlainText();
        // Splitting an empty text would give a list with one empty string, so an empty pane is
        // mapped to an empty list.
        return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
    }
    bool pane_has(const QString& line) const { return pane().contains(line); }
    bool wait_for_line(const QString& line, int timeout_ms = 10000) const
    {
        // qWaitFor() keeps the event loop running, which lets results from worker threads reach
        // the pane during the wait.
        return QTest::qWaitFor([&] { return pane_has(line); }, timeout_ms);
    }
    /// Every command written since the last call, without its line end.
    QStringList sent()
    {
        // Commands may still be on their way, so the dongle has to be idle before the list is read
        // and cleared. EXPECT is used because ASSERT cannot stand in a function that returns a
        // value.
        EXPECT_TRUE(dongle.wait_until_idle());
        QStringList out;
        for (const QByteArray& bytes : dongle.written()) {
            out.append(QString::fromUtf8(bytes).trimmed());
        }
        dongle.clear_written();
        return out;
    }

    /// A Zolten dongle that answers the general reads.
    void answer_general()
    {
        dongle.on(">AVRCP_VER_GET=?", {">AVRCP_VER_GET=1.6"});
        dongle.on(">COD_GET=?", {">COD_GET=200400"});
        // The reply carries a space before the mode, and the presenter has to cope with it.
        dongle.on(">MODE_GET=?", {">MODE_GET= USB"});
        // The number selects the profile: 1 is HFP and 2 is AVRCP. For HFP the rule answers
        // ">PROFILE_GET=1&ENABLE".
        for (int profile = 0; profile < 3; ++profile) {
            dongle.on(QStringLiteral(">PROFILE_GET=%1").arg(profile),
                      {QStringLiteral(">PROFILE_GET=%1&ENABLE").arg(profile)});
        }
    }
    /// ... and the codec reads: every codec on, every option offered, the
    /// default table's order.
    void answer_codecs()
    {
        // Numbers 0 to 6 read the on/off states, one for each of the seven codecs; AAC is number
        // 1.
        for (int number = 0; number <= 6; ++number) {
            dongle.on(QStringLiteral(">GET_CODEC_INFO=%1").arg(number), {">GET_CODEC_INFO=1"});
        }
        // Numbers 7 to 14 read the options as a hex digit whose bits stand for single options, so
        // F offers all four. AAC's are under 8, where 48kHz alone is 1.
        for (int number = 7; number <= 14; ++number) {
            dongle.on(QStringLiteral(">GET_CODEC_INFO=%1").arg(number), {">GET_CODEC_INFO=F"});
        }
        // The order is read as number 15 but answered under another name. Its ids start at 1, one
        // above the on/off numbers: 1 is SBC, 2 AAC and 7 LHDC, so this reply puts LHDC first and
        // SBC last.
        dongle.on(">GET_CODEC_INFO=15", {">GET_CODEC_ORDER=7&6&5&4&3&2&1"});
        dongle.on(">LDAC_BITRATE=?", {"LDAC Quality Priority (990kbps)"});
        dongle.on(">LHDC_BITRATE=?", {"LHDC Normal (900kbps)"});
    }
    void fetch_general()
    {
        QTest::mouseClick(view()->get_general_set_refresh_btn(), Qt::LeftButton);
        ASSERT_TRUE(wait_for_line("General settings fetched")) << pane().join('\n').toStdString();
        // The line alone does not show that the window was given back, and clicks on a disabled
        // window are lost, so both are awaited.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view()->isEnabled(); }, 10000));
    }
    void fetch_codecs()
    {
        QTest::mouseClick(view()->get_a2dp_table_sync_btn(), Qt::LeftButton);
        ASSERT_TRUE(wait_for_line("A2DP codec settings synced")) << pane().join('\n').toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view()->isEnabled(); }, 10000));
    }

    // Declared first and so destroyed last, after the presenter and the api that work through its
    // pipeline.
    ScriptedDongle dongle;
    std::unique_ptr<ZoltenQAPI> api;
    std::unique_ptr<ConnectSettingPresenter> presenter;
};

TEST_F(ConnectSettingScripted, ACodecFetchNobodyAnswersSaysSoAndKeepsTheTableDisabled)
{
    LogCapture log;
    open();
    QSignalSpy busy(&NormalWidgetSignalBus::instance(), &NormalWidgetSignalBus::is_running_signal);
    QTest::mouseClick(view()->get_a2dp_table_sync_btn(), Qt::LeftButton);
    // One signal marks the start of the fetch and one its end, so the second means that the window
    // is idle again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return busy.count() == 2; }, 20000)) << pane().join('\n').toStdString();
    EXPECT_FALSE(busy.at(1).at(0).toBool());
    EXPECT_TRUE(view()->isEnabled());
    EXPECT_TRUE(pane_has("A2DP codec fetch failed: the dongle answered none of the codec reads"))
        << pane().join('\n').toStdString();
    EXPECT_FALSE(pane_has("A2DP codec settings synced"));
    EXPECT_FALSE(table()->isEnabled());
    EXPECT_FALSE(view()->get_table_item_up_btn()->isEnabled());
    EXPECT_FALSE(view()->get_table_item_down_btn()->isEnabled());
    // Apply needs at least one fetched part, and here neither the general nor the codec part has
    // been read.
    EXPECT_FALSE(view()->get_apply_btn()->isEnabled());
    // The application log gets its own message in Chinese, once for the whole fetch and not once
    // per unanswered read.
    EXPECT_EQ(log.matching("A2DP编解码器设置读取失败").size(), 1);

    // A dongle that answers: synced, the table usable.
    answer_codecs();
    // The same window recovers: a failed fetch leaves the Fetch button usable, and a later one
    // enables the table.
    fetch_codecs();
    EXPECT_TRUE(table()->isEnabled());
    EXPECT_TRUE(view()->get_apply_btn()->isEnabled());
    for (const CodecTypeDict& row : table()->dumps()) {
        EXPECT_TRUE(row.is_enabled) << row.name.toStdString();
        EXPECT_FALSE(row.description.contains("Fetch Error")) << row.name.toStdString();
    }
}

TEST_F(ConnectSettingScripted, ApplyWritesOffTheGuiThreadWhileTheWindowSaysWhatItWrites)
{
    answer_general();
    answer_codecs();
    open();
    fetch_general();
    fetch_codecs();
    // Drops the commands of the two fetches, so that the check below sees only what apply writes.
    sent();
    view()->get_vol_spinbox()->setValue(9);
    view()->get_hfp_profile_status_cb()->setChecked(false);
    CodecTypeDict aac = table()->get_row_data(table()->get_row_index_by_name("AAC"));
    aac.description = {"48kHz"};
    table()->set_row_data(table()->get_row_index_by_name("AAC"), aac);

    // The dongle's clock stands still: every waited write stays open.
    std::optional<HeldClock> held(std::in_place, dongle);
    // Created after the fetches, so its first entry belongs to the apply.
    QSignalSpy busy(&NormalWidgetSignalBus::instance(), &NormalWidgetSignalBus::is_running_signal);
    QTest::mouseClick(view()->get_apply_btn(), Qt::LeftButton);
    // Taken before the event loop runs again: had the click handler done all the writes itself,
    // the line would already be there.
    const bool written_yet = pane_has("Connection settings applied");

    // While the option write waits: busy, the pane tells what goes out, and
    // the window still takes a move and a repaint.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane_has("Writing AAC codec settings..."); }, 3000))
        << pane().join('\n').toStdString();
    EXPECT_FALSE(written_yet);
    EXPECT_FALSE(pane_has("Connection settings applied"));
    EXPECT_FALSE(view()->isEnabled());
    EXPECT_EQ(view()->cursor().shape(), Qt::BusyCursor);
    // ASSERT guards the at(0) below, which would be out of range on an empty spy.
    ASSERT_GE(busy.count(), 1);
    EXPECT_TRUE(busy.at(0).at(0).toBool());
    const QPoint moved = view()->pos() + QPoint(7, 5);
    view()->move(moved);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view()->pos() == moved; }, 3000));
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Only counts; returning false passes the event on, so the viewport still paints.
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    view()->get_log_textedit()->viewport()->installEventFilter(&counter);
    // update() merely schedules a paint. It is delivered only if the GUI thread gets back to its
    // event loop while the write is still open.
    view()->get_log_textedit()->viewport()->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 3000));
    view()->get_log_textedit()->viewport()->removeEventFilter(&counter);

    // Ends the hold and joins the guard, after which the waited writes can finish.
    held.reset();
    ASSERT_TRUE(wait_for_line("Connection settings applied")) << pane().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->isEnabled(); }, 3000));
    EXPECT_EQ(view()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(busy.last().at(0).toBool());

    // The Part's order and lines: the general writes, then the codec part.
    EXPECT_EQ(sent(),
              (QStringList{">A2DP_DEFAULT_VOL=09", ">PROFILE_SET=1&0", ">SET_CODEC_INFO=1&1", ">SET_CODEC_INFO=8&1"}));
    const QStringList lines = pane();
    // The last occurrence marks the start of this apply. If it were missing, the index of -1 would
    // make the slice below meaningless, hence the ASSERT.
    const qsizetype from = lines.lastIndexOf("Applying connection settings...");
    ASSERT_GE(from, 0);
    EXPECT_EQ(lines.mid(from), (QStringList{"Applying connection settings...", "Writing default volume: 9...",
                                            "Default volume set to: 9", "Writing HFP profile status: disabled...",
                                            "HFP profile disabled", "Writing AAC codec settings...",
                                            "A2DP codec changes applied (1 items)", "Connection settings applied"}));
    // The snapshot moved: a second apply writes nothing.
    QTest::mouseClick(view()->get_apply_btn(), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pane().last() == "Connection settings applied" && view()->isEnabled(); }, 5000));
    // The first apply made the written values the new base for comparison, so the codec part finds
    // no difference.
    EXPECT_TRUE(pane_has("A2DP codec settings unchanged"));
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(ConnectSettingScripted, RefusedValuesNameWhatTheCommandAccepts)
{
    answer_general();
    open();
    // The volume spin box offers what the command takes.
    EXPECT_EQ(view()->get_vol_spinbox()->minimum(), ZoltenQAPI::DEFAULT_VOLUME_MIN);
    EXPECT_EQ(view()->get_vol_spinbox()->maximum(), ZoltenQAPI::DEFAULT_VOLUME_MAX);
    EXPECT_EQ(ZoltenQAPI::DEFAULT_VOLUME_MAX, 15);
    // One above the limit, here 16, must be refused with an exception.
    EXPECT_THROW(api->set_default_volume(ZoltenQAPI::DEFAULT_VOLUME_MAX + 1), InvalidArgumentError);
    EXPECT_THROW(api->set_avrcp_version(ZoltenQAPI::AVRCP_VERSION_CODE_MAX + 1), InvalidArgumentError);
    fetch_general();
    sent();
    // I2S can be chosen in the box, yet the command does not accept it. The fetched mode was USB,
    // so this counts as a change and apply attempts it.
    view()->get_output_mode_cb()->setCurrentText("I2S");
    QTest::mouseClick(view()->get_apply_btn(), Qt::LeftButton);
    // A refused value does not stop the general part, which still reports its end. Without a codec
    // fetch the closing line is this one and not "Connection settings applied".
    ASSERT_TRUE(wait_for_line("General settings applied")) << pane().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->isEnabled(); }, 3000));
    EXPECT_TRUE(pane_has("Failed to set output mode (InvalidArgumentError): accepted WDM, Pellion, Analog"))
        << pane().join('\n').toStdString();
    EXPECT_FALSE(view()->get_output_mode_cb()->isEnabled());
    // The refusal comes before anything reaches the wire.
    EXPECT_TRUE(sent().isEmpty());
}

}  // namespace
}  // namespace tessara::test
