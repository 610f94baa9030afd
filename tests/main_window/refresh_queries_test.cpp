// The "4.Connect Message" dock over a scripted dongle: the full refresh with
// and without a device, the single RSSI, power and SPP channel queries, their
// guards and the SPP query's time limit.

#include "home_presenter_fixture.h"
#include "modal_helper.h"

#include "cores/constants.h"
#include "signal_bus/message_widget_signal_bus.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <condition_variable>
#include <mutex>

namespace tessara::test {
namespace {

const QString kRefreshDone = QStringLiteral("normal-running:false");

/// The dongle's answers to every query of a refresh.
void answer_every_fact(ScriptedDongle& dongle)
{
    dongle.on(">GET_CONN_INFO", {"DEVICE=A1B2C3D4E5F6 NAME=Bench Headset"});
    dongle.on(">STATUS", {"PAIREDA2DP"});
    dongle.on(">GET A2DP", {"AAC A2DP"});
    dongle.on(">OPEN HFP", {"PAIREDHFP", "CVSD 8K"});
    dongle.on(">OPEN A2DP", {"PAIREDA2DP"});
    dongle.on(">A2DP_AUDIO_RESET", {"A2DP SUSPEND", "A2DP RESUME", "SAMPLE_RATE=48000"});
    dongle.on(">AVRCP_VER_GET=?", {">AVRCP_VER_GET=1.6"});
    dongle.on(">SPP_CH_GET=?", {">SPP_CH_GET=3"});
    dongle.on(">BATT", {"POWER=80"});
    dongle.on(">START RSSI UPLOAD", {"RSSI:-57"});
}

/// Holds the port thread inside the write of one command until released, as
/// a dongle whose driver stalls would: the caller's wait then runs to its own
/// end (0.2 s + the command's time-out).  While held nothing may ask the
/// scripted wire for its record (the stalled write keeps it locked).
class HeldWrite {
public:
    HeldWrite(ScriptedDongle& dongle, QByteArray command) : wire_(dongle.wire())
    {
        std::lock_guard wire_lock(wire_.mutex);
        original_ = wire_.on_write;
        wire_.on_write = [this, command = std::move(command)](FakeWire& wire, const QByteArray& bytes) {
            if (bytes.startsWith(command)) {
                std::unique_lock lock(mutex_);
                entered_ = true;
                cv_.notify_all();
                cv_.wait(lock, [this] { return released_; });
            }
            if (original_) {
                original_(wire, bytes);
            }
        };
    }
    ~HeldWrite()
    {
        release();
        std::lock_guard wire_lock(wire_.mutex);
        wire_.on_write = original_;
    }
    HeldWrite(const HeldWrite&) = delete;
    HeldWrite& operator=(const HeldWrite&) = delete;

    bool wait_entered(int timeout_ms = 3000)
    {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return entered_; });
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }

private:
    FakeWire& wire_;
    std::function<void(FakeWire&, const QByteArray&)> original_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool released_ = false;
};

class RefreshQueriesTest : public HomePresenterTest {
protected:
    void SetUp() override
    {
        HomePresenterTest::SetUp();
        QObject::connect(&MessageWidgetSignalBus::instance(), &MessageWidgetSignalBus::show_status_message, &context_,
                         [this](const QString& text) { statuses << text; });
    }

    /// The scripted dongle chosen in the combo and its port open, without the
    /// queries that a choice starts; what came before is forgotten.
    void choose_quietly()
    {
        choose_dongle_quietly();
        ASSERT_EQ(presenter->get_current_equipment_version(), "Zolten");
        statuses.clear();
        running_seen_ = bus.with("normal-running:").size();
    }
    /// Busy reports since `choose_quietly`.
    QStringList running() const { return bus.with("normal-running:").mid(running_seen_); }
    /// Clicks `button` and waits until the window has been busy and is usable again.
    void click_and_wait(QPushButton* button, int timeout_ms = 20000)
    {
        const qsizetype before = running().size();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(running().size() >= before + 2 && running().last() == "false" && view()->isEnabled(),
                                 timeout_ms);
    }
    QString text_of(QLineEdit* field) const { return field->text(); }
    /// How often the RSSI query went to the dongle.
    qsizetype rssi_starts() const
    {
        qsizetype starts = 0;
        for (const QByteArray& bytes : dongle.written()) {
            starts += bytes == ">START RSSI UPLOAD\r\n";
        }
        return starts;
    }
    /// "Get   RSSI" with a device: a query goes to the dongle (none is still
    /// counted as running) and its value shows.
    void expect_rssi_query_starts()
    {
        dongle.on(">START RSSI UPLOAD", {"RSSI:-57"});
        const qsizetype before = rssi_starts();
        view()->get_rssi_lineedit()->clear();
        click_and_wait(view()->get_rssi_btn());
        EXPECT_EQ(rssi_starts(), before + 1);
        EXPECT_EQ(text_of(view()->get_rssi_lineedit()), "-57");
    }

    QStringList statuses;

private:
    QObject context_;
    qsizetype running_seen_ = 0;
};

QStringList refresh_statuses(int last)
{
    QStringList out;
    for (int i = 0; i <= last; ++i) {
        out << QStringLiteral("(%1/09)Refreshing connection info...").arg(i, 2, 10, QLatin1Char('0'));
    }
    return out;
}

TEST_F(RefreshQueriesTest, RefreshWithADeviceFillsEveryField)
{
    answer_every_fact(dongle);
    choose_quietly();
    set_current_device(BlueVO("A1B2C3D4E5F6", -40, "Bench Headset", ""));
    view()->get_state_lineedit()->setText("untouched");
    click_and_wait(view()->get_refresh_btn());

    EXPECT_EQ(text_of(view()->get_name_lineedit()), "Bench Headset");
    EXPECT_EQ(text_of(view()->get_address_lineedit()), "A1B2C3D4E5F6");
    EXPECT_EQ(text_of(view()->get_a2dp_lineedit()), "AAC A2DP");
    EXPECT_EQ(text_of(view()->get_hfp_lineedit()), "CVSD 8K");
    EXPECT_EQ(text_of(view()->get_avrcp_lineedit()), "1.6");
    EXPECT_EQ(text_of(view()->get_sample_rate_lineedit()), "48000");
    EXPECT_EQ(text_of(view()->get_spp_ch_lineedit()), "3");
    EXPECT_EQ(text_of(view()->get_power_lineedit()), "80");
    EXPECT_EQ(text_of(view()->get_rssi_lineedit()), "-57");
    // The link state is read but shown nowhere.
    EXPECT_EQ(text_of(view()->get_state_lineedit()), "untouched");
    EXPECT_EQ(statuses, refresh_statuses(8));
    EXPECT_EQ(running(), (QStringList{"true", "false"}));
    // The refresh's RSSI read has ended: "Get   RSSI" reads again.
    expect_rssi_query_starts();
}

TEST_F(RefreshQueriesTest, RefreshWithoutADeviceReadsTheDongleFactsAndMarksTheDevice)
{
    answer_every_fact(dongle);
    choose_quietly();
    ASSERT_FALSE(presenter->has_current_blue());
    view()->get_power_lineedit()->setText("untouched");
    click_and_wait(view()->get_refresh_btn());

    // The seven dongle facts...
    EXPECT_EQ(text_of(view()->get_a2dp_lineedit()), "AAC A2DP");
    EXPECT_EQ(text_of(view()->get_hfp_lineedit()), "CVSD 8K");
    EXPECT_EQ(text_of(view()->get_avrcp_lineedit()), "1.6");
    EXPECT_EQ(text_of(view()->get_sample_rate_lineedit()), "48000");
    EXPECT_EQ(text_of(view()->get_spp_ch_lineedit()), "3");
    // ...then the device marked as missing, the name read before overwritten.
    EXPECT_EQ(text_of(view()->get_name_lineedit()), "ERROR");
    EXPECT_EQ(text_of(view()->get_address_lineedit()), "ERROR");
    EXPECT_EQ(text_of(view()->get_rssi_lineedit()), "ERROR");
    EXPECT_EQ(text_of(view()->get_power_lineedit()), "untouched");
    QStringList expected = refresh_statuses(6);
    expected << "Failed to refresh connection info: No Bluetooth device connected.";
    EXPECT_EQ(statuses, expected);
    for (const QByteArray& bytes : dongle.written()) {
        EXPECT_NE(bytes, ">BATT\r\n");
        EXPECT_NE(bytes, ">START RSSI UPLOAD\r\n");
    }
    // No RSSI read is counted as running: with a device "Get   RSSI" reads.
    set_current_device(BlueVO("A1B2C3D4E5F6", -40, "Bench Headset", ""));
    expect_rssi_query_starts();
}

TEST_F(RefreshQueriesTest, FailingFactsShowErrorOrERRORAndAreLogged)
{
    // Nothing answers: every query ends empty once the quiet time has passed.
    choose_quietly();
    set_current_device(LEBlueVO("A1B2C3D4E5F6", -40, "Bench Buds", ""));
    click_and_wait(view()->get_refresh_btn());

    EXPECT_EQ(text_of(view()->get_name_lineedit()), "");  // empty texts count as a value
    EXPECT_EQ(text_of(view()->get_a2dp_lineedit()), "Error");
    EXPECT_EQ(text_of(view()->get_hfp_lineedit()), "Error");
    EXPECT_EQ(text_of(view()->get_avrcp_lineedit()), "Error");
    EXPECT_EQ(text_of(view()->get_sample_rate_lineedit()), "Error");
    EXPECT_EQ(text_of(view()->get_spp_ch_lineedit()), "ERROR");
    EXPECT_EQ(text_of(view()->get_power_lineedit()), "ERROR");
    EXPECT_EQ(text_of(view()->get_rssi_lineedit()), "ERROR");
    for (const char* line : {"Failed to get A2DP codec: ", "Failed to get HFP codec: ", "Failed to get AVRCP version: ",
                             "Failed to get sample rate: ", "Failed to get SPP channel: ERROR",
                             "Failed to get power: ERROR", "Failed to get RSSI: ERROR"}) {
        EXPECT_TRUE(log.contains(line)) << line;
    }
    EXPECT_EQ(statuses, refresh_statuses(8));
}

TEST_F(RefreshQueriesTest, RefreshWithoutADongleShowsTheBoxAndNothingElse)
{
    testing::ModalHelper modal;
    modal.arm();
    view()->get_name_lineedit()->setText("untouched");
    QTest::mouseClick(view()->get_refresh_btn(), Qt::LeftButton);
    ASSERT_TRUE(modal.wait_answered(1));
    EXPECT_EQ(modal.seen().at(0).text, "Please select a COM port first.");
    EXPECT_EQ(modal.seen().at(0).title, "Error");
    QTest::qWait(50);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_TRUE(bus.with("normal-running:").isEmpty());
    EXPECT_EQ(text_of(view()->get_name_lineedit()), "untouched");
    EXPECT_TRUE(dongle.written().isEmpty());
}

TEST_F(RefreshQueriesTest, SingleQueriesShowTheirValueOrERROR)
{
    choose_quietly();
    set_current_device(BlueVO("A1B2C3D4E5F6", -40, "Bench Headset", ""));
    const struct {
        const char* command;
        QStringList reply;
        QPushButton* button;
        QLineEdit* field;
        const char* shown;
        const char* status;
    } cases[] = {
        {">START RSSI UPLOAD", {"RSSI:-57"}, view()->get_rssi_btn(), view()->get_rssi_lineedit(), "-57", "(08/10)"},
        {">START RSSI UPLOAD", {"RSSI:-1"}, view()->get_rssi_btn(), view()->get_rssi_lineedit(), "ERROR", "(08/10)"},
        {">START RSSI UPLOAD", {"RSSI:-0"}, view()->get_rssi_btn(), view()->get_rssi_lineedit(), "0", "(08/10)"},
        {">BATT", {"POWER=0"}, view()->get_power_btn(), view()->get_power_lineedit(), "0", "(09/10)"},
        {">BATT", {"POWER=full"}, view()->get_power_btn(), view()->get_power_lineedit(), "ERROR", "(09/10)"},
        {">SPP_CH_GET=?", {">SPP_CH_GET=5"}, view()->get_spp_ch_btn(), view()->get_spp_ch_lineedit(), "5", "(10/10)"},
        {">SPP_CH_GET=?", {}, view()->get_spp_ch_btn(), view()->get_spp_ch_lineedit(), "ERROR", "(10/10)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " -> " + c.reply.join('/').toStdString());
        dongle.on(c.command, c.reply);
        c.field->setText("before");
        statuses.clear();
        click_and_wait(c.button);
        EXPECT_EQ(text_of(c.field), c.shown);
        EXPECT_EQ(statuses, QStringList{QString(c.status) + "Refreshing connection info..."});
    }
    // An answer without a number is a value that is missing, not a failure.
    EXPECT_FALSE(log.contains("Failed to get"));
    // Each RSSI query ended as it came (the next one started): none runs now.
    expect_rssi_query_starts();
}

TEST_F(RefreshQueriesTest, RssiAndPowerNeedADeviceAndRssiRunsOnce)
{
    choose_quietly();
    const qsizetype lines_before = bus.with("normal-system:").size();
    QTest::mouseClick(view()->get_rssi_btn(), Qt::LeftButton);
    QTest::mouseClick(view()->get_power_btn(), Qt::LeftButton);
    EXPECT_EQ(bus.with("normal-system:").mid(lines_before), QStringList(2, NoBlueConnectErrorMessage));
    EXPECT_TRUE(running().isEmpty());
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_TRUE(dongle.written().isEmpty());

    // A running RSSI query keeps a second one from starting: the window is
    // disabled meanwhile, and a click that reaches the button all the same
    // starts nothing.
    set_current_device(BlueVO("A1B2C3D4E5F6", -40, "Bench Headset", ""));
    dongle.on(">START RSSI UPLOAD", {"RSSI:-57"});
    QTest::mouseClick(view()->get_rssi_btn(), Qt::LeftButton);
    EXPECT_FALSE(view()->isEnabled());
    emit view()->get_rssi_btn()->clicked();
    QTRY_VERIFY_WITH_TIMEOUT(running().size() == 2 && view()->isEnabled(), 10000);
    EXPECT_EQ(running(), (QStringList{"true", "false"}));
    EXPECT_EQ(text_of(view()->get_rssi_lineedit()), "-57");
    EXPECT_EQ(rssi_starts(), 1);

    // The power query with a device.
    dongle.on(">BATT", {"POWER=42"});
    click_and_wait(view()->get_power_btn());
    EXPECT_EQ(text_of(view()->get_power_lineedit()), "42");
}

TEST_F(RefreshQueriesTest, SppQueryBeforeAnyDongleFailsThroughTheModel)
{
    view()->get_spp_ch_lineedit()->setText("before");
    QTest::mouseClick(view()->get_spp_ch_btn(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(running().size() == 2 && view()->isEnabled(), 10000);
    EXPECT_EQ(running(), (QStringList{"true", "false"}));
    EXPECT_EQ(text_of(view()->get_spp_ch_lineedit()), "ERROR");
    EXPECT_TRUE(log.contains("Failed to get SPP channel: No Equipment Selected!"));
    EXPECT_EQ(statuses, QStringList{"(10/10)Refreshing connection info..."});
}

TEST_F(RefreshQueriesTest, SilentDongleGivesERRORThroughTheResult)
{
    choose_quietly();
    click_and_wait(view()->get_spp_ch_btn());
    EXPECT_EQ(text_of(view()->get_spp_ch_lineedit()), "ERROR");
    // The query ended with its reply, not at the time limit.
    EXPECT_FALSE(log.contains("Failed to get SPP channel"));
}

TEST_F(RefreshQueriesTest, SppQueryPastItsTimeLimitShowsERRORAndFreesTheWindow)
{
    choose_quietly();
    dongle.on(">SPP_CH_GET=?", {">SPP_CH_GET=7"});
    auto held = std::make_unique<HeldWrite>(dongle, ">SPP_CH_GET=?");
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(view()->get_spp_ch_btn(), Qt::LeftButton);
    ASSERT_TRUE(held->wait_entered());
    EXPECT_FALSE(view()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(view()->isEnabled(), 15000);
    EXPECT_GE(clock.elapsed(), HomePresenter::SPP_CH_TIMEOUT_MSEC);
    EXPECT_EQ(text_of(view()->get_spp_ch_lineedit()), "ERROR");
    EXPECT_EQ(running(), (QStringList{"true", "false"}));
    EXPECT_TRUE(log.contains("Failed to get SPP channel: Timeout"));

    // The write goes out late and the dongle answers: once the query has
    // ended and what it would show has reached the window, nothing of it
    // shows: no number in the field, no busy report, no second error line.
    held.reset();
    settle(*presenter);
    ASSERT_TRUE(dongle.wait_until_idle());
    handle_queued_calls();
    EXPECT_EQ(text_of(view()->get_spp_ch_lineedit()), "ERROR");
    EXPECT_EQ(running(), (QStringList{"true", "false"}));
    EXPECT_EQ(log.matching("Failed to get SPP channel").size(), 1);
}

}  // namespace
}  // namespace tessara::test
