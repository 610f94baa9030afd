// The search workers over a scripted dongle, fed through the console log as
// the main window's console feeds it.

#include "home_model_fixture.h"

#include "models/home/search_classic_blue_thread.h"
#include "models/home/search_le_blue_thread.h"

#include <mutex>

namespace tessara::test {
namespace {

// The number becomes the last two hex digits of the address, padded with a zero: 1 ends in 01, 10
// in 0a and 19 in 13. Different numbers below 256 therefore give different devices.
QString device_line(int i, const QString& name)
{
    return QStringLiteral("DEVICE=A1B2C3D4E5%1 RSSI=-45 NAME=%2 CLASS=240404")
        .arg(i, 2, 16, QLatin1Char('0'))
        .arg(name);
}

class SearchTest : public HomeModelTest {
protected:
    void SetUp() override
    {
        // The base class has to set up the model and the dongle first; the searches then need an
        // open port, and the connections below need the model.
        HomeModelTest::SetUp();
        open();
        // On the worker's thread, so no list crosses Qt's event queue (whose
        // locks the thread sanitizer cannot see).
        QObject::connect(
            model.get(), &HomeModel::blue_found_signal, &context,
            [this](const QList<BlueVO>& devices) {
                // With the direct connection this runs on the worker's thread while the test may
                // be reading, so every access to the two lists takes the mutex.
                std::lock_guard lock(mutex);
                classic_.append(devices);
            },
            Qt::DirectConnection);
        QObject::connect(
            model.get(), &HomeModel::le_blue_found_signal, &context,
            [this](const QList<LEBlueVO>& devices) {
                std::lock_guard lock(mutex);
                le_.append(devices);
            },
            Qt::DirectConnection);
    }
    // Tells a search that is still running to stop while the model exists, before the base class
    // takes the model down.
    void TearDown() override
    {
        emit model->stop_search_signal();
        HomeModelTest::TearDown();
    }
    // Sends the line in as the console would receive it, rather than writing to the log directly
    // as the burst case does.
    void feed(const QString& line)
    {
        emit NormalWidgetSignalBus::instance().receive_msg_signal(line, DisplayModeEnum::Codes);
    }

    // Returns a copy made under the lock, so a case can index into it while the worker goes on
    // adding.
    QList<QList<BlueVO>> classic() const
    {
        std::lock_guard lock(mutex);
        return classic_;
    }
    QList<QList<LEBlueVO>> le() const
    {
        std::lock_guard lock(mutex);
        return le_;
    }

    ConsoleFeed console;
    QObject context;
    mutable std::mutex mutex;
    // One entry for each signal. Each signal carries all devices found so far, not just the new
    // ones, so the last entry is the full result.
    QList<QList<BlueVO>> classic_;
    QList<QList<LEBlueVO>> le_;
};

// Lines that come in faster than the worker reads them must all be found, and in the order they
// were logged.
TEST_F(SearchTest, ABurstOfDeviceLinesLosesNoDevice)
{
    model->search_blue();
    ASSERT_EQ(written(1), QStringList{">SEARCH=5\r\n"});
    // The first pass reads only the newest entry: once the first device is
    // in, the other nineteen come as one burst, read from the log.
    singleton<Message>().add_message(device_line(0, QStringLiteral("Dev 0")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !classic().isEmpty(); }, 5000));
    for (int i = 1; i < 20; ++i) {
        singleton<Message>().add_message(device_line(i, QStringLiteral("Dev %1").arg(i)));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !classic().isEmpty() && classic().last().size() == 20; }, 5000));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(classic().last()[i].blue_name(), QStringLiteral("Dev %1").arg(i));
    }
}

// A device counts as new by address and name together: the repeated line adds nothing, "OK" is no
// device, and the same address under a second name becomes a second entry. That makes two signals
// and two console messages.
TEST_F(SearchTest, DuplicatesOnceRenamedTwiceEmptyLogWaits)
{
    model->search_blue();
    ASSERT_EQ(written(1), QStringList{">SEARCH=5\r\n"});
    QTest::qWait(50);  // the log is empty: the worker waits
    feed(device_line(1, "Bench Headset"));
    feed(device_line(1, "Bench Headset"));
    feed("OK");
    feed(device_line(1, "Bench Headset 2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !classic().isEmpty() && classic().last().size() == 2; }, 5000));
    // Leaves time for a wrong third signal to show up before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(classic().size(), 2);
    EXPECT_EQ(classic().last()[0].blue_name(), "Bench Headset");
    EXPECT_EQ(classic().last()[1].blue_name(), "Bench Headset 2");
    EXPECT_EQ(bus.with("normal-system:").filter("Found device: ").size(), 2);
    EXPECT_TRUE(bus.with("normal-system:").contains("Found device: A1B2C3D4E501, Name: Bench Headset"));
}

// The quick search reads "SCAN_DEVICE=" lines, which carry an address but no name; the device must
// still be reported, with its name empty.
TEST_F(SearchTest, QuickSearchLinesHaveNoName)
{
    model->search_blue_quick();
    ASSERT_EQ(written(1), QStringList{">SCAN_RSSI\r\n"});
    feed("SCAN_DEVICE=00BB435B577D CLASS:240404 RSSI=-64");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !classic().isEmpty(); }, 5000));
    EXPECT_EQ(classic().last().front().device_address(), "00BB435B577D");
    EXPECT_TRUE(classic().last().front().blue_name().isEmpty());
}

// The classic line is fed first, so once the LE device has been reported the other line has
// already had its chance to be taken by mistake.
TEST_F(SearchTest, LESearchIgnoresLinesWithoutLE)
{
    model->search_le_blue();
    ASSERT_EQ(written(1), QStringList{">SEARCH=5\r\n"});
    feed(device_line(1, "Classic"));
    feed("LE DEVICE=C0FFEE000001 RSSI=-50 NAME=Earbud ADV_SID=0xf");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !le().isEmpty(); }, 5000));
    QTest::qWait(100);
    ASSERT_EQ(le().last().size(), 1);
    EXPECT_EQ(le().last().front().device_address(), "C0FFEE000001");
    EXPECT_TRUE(classic().isEmpty());
}

// The four modes run one after another on the same model, so ended workers pile up and hear each
// later stop signal. Only the running one may answer it, with the stop command that belongs to its
// start command.
TEST_F(SearchTest, EachModeStopsWithItsOwnCommandAndAnEndedWorkerSendsNone)
{
    const struct {
        std::function<void(HomeModel&)> start;
        QString start_bytes;
        QString stop_bytes;
    } cases[] = {
        {[](HomeModel& m) { m.search_blue(); }, ">SEARCH=5\r\n", ">SEARCH STOP\r\n"},
        {[](HomeModel& m) { m.search_blue_quick(); }, ">SCAN_RSSI\r\n", ">SCAN_RSSI_STOP\r\n"},
        {[](HomeModel& m) { m.search_le_blue(); }, ">SEARCH=5\r\n", ">SEARCH STOP\r\n"},
        {[](HomeModel& m) { m.search_le_blue_quick(); }, ">SCAN_RSSI\r\n", ">SCAN_RSSI_STOP\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start_bytes.toStdString());
        dongle.clear_written();
        const auto stops = [this] { return bus.with("normal-system:").count("Stopping search..."); };
        // The bus keeps the messages of the earlier modes, so each round compares with the count
        // it started from.
        const qsizetype before = stops();
        c.start(*model);
        ASSERT_EQ(written(1), QStringList{c.start_bytes});
        emit model->stop_search_signal();
        EXPECT_EQ(written(2), (QStringList{c.start_bytes, c.stop_bytes}));
        EXPECT_EQ(stops(), before + 1);
        // Every earlier worker hears the next stop too, but has ended.
        emit model->stop_search_signal();
        // Gives a second stop command time to be written, so that the two checks after it mean
        // something.
        QTest::qWait(50);
        EXPECT_EQ(dongle.written().size(), 2);
        EXPECT_EQ(stops(), before + 1);
    }
}

}  // namespace
}  // namespace tessara::test
