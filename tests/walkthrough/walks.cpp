// The README's walk-throughs, step by step, as a user performs them.  Each
// wait is a promise of the README; a step that does not happen ends the walk
// with what was expected.

#include "walk_driver.h"

#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QImage>
#include <QSpinBox>
#include <QTabWidget>

#include <cmath>

namespace tessara::walk {
namespace {

// The window lookup goes by this whole title, version included, so a changed title ends each of
// the three walks in its first wait.
const QString kMainTitle = QStringLiteral("Tessara v1.49.1.1");
const QString kDongle = QStringLiteral("Zolten@ZT2024000117");
// The order of the two units counts: the list under "AO Channel" is compared as a whole with
// {kUnit1, kUnit2}, and the capture expects the first one to be preselected.
const QString kUnit1 = QStringLiteral("Zilvar(SIM000000001)");
const QString kUnit2 = QStringLiteral("Zilvar(SIM000000002)");
/// The two channels' colours on the time chart.
const QRgb kChannel1 = qRgb(0x00, 0x78, 0xD4);
// With the tolerance of 8 in colour_count this matches red 8 to 24, green 116 to 132 and blue 8 to
// 24. The blue of kChannel1 matches from 204 to 220, so no pixel counts for both channels and the
// two counts can be added.
const QRgb kChannel2 = qRgb(0x10, 0x7C, 0x10);

/// Pixels of `colour` (within a few steps) in a picture of `w`.
int colour_count(QWidget* w, QRgb colour)
{
    // grab() renders the widget and its children into a picture of its own, so a window lying over
    // `w` on the screen does not change the count.
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - qRed(colour)) <= 8 && std::abs(qGreen(p) - qGreen(colour)) <= 8 &&
                         std::abs(qBlue(p) - qBlue(colour)) <= 8
                     ? 1
                     : 0;
        }
    }
    return n;
}

// The condition stores what it finds in `main`, and a timeout throws, so the returned pointer is
// not null. The 30 s instead of the usual 20 s leave room for the program's start.
QWidget* main_window(Walk& w)
{
    QWidget* main = nullptr;
    w.wait(
        QStringLiteral("the main window \"%1\" shows").arg(kMainTitle),
        [&] { return (main = w.window(kMainTitle)) != nullptr; }, 30000);
    return main;
}

/// The visible table of a dock (the one of the tab shown).
QTableWidget* table_of(Walk& w, QWidget* in)
{
    // Tables on hidden tabs are not visible and so do not count; no visible table, or more than
    // one, ends the walk through one().
    return w.one(w.visible<QTableWidget>(in), QStringLiteral("the table of \"%1\"").arg(in->windowTitle()));
}

/// The cell of `column` in the row one of whose cells reads `text`.
QString cell(const QTableWidget* table, const QString& text, int column)
{
    // A missing row (-1) and a cell without an item both give an empty string. That equals none of
    // the expected texts, so a wait built on this goes on until the row is there instead of
    // failing at once.
    const int row = Walk::row_with(table, text);
    const QTableWidgetItem* item = row < 0 ? nullptr : table->item(row, column);
    return item != nullptr ? item->text() : QString();
}

/// The main window's dongle picked, after the port probe ("Refresh" beside
/// "Serial Number"); returns once the profile refresh that follows is over.
void pick_the_dongle(Walk& w, QWidget* main, bool pictures)
{
    // Needs the main window on the screen. It starts two steps of its own, so the caller's step
    // name covers only the port probe, and on return the current step is "profiles-read".
    QDockWidget* connect = w.need(w.dock(main, QStringLiteral("1.Connect")), QStringLiteral("the dock \"1.Connect\""));
    QComboBox* serial = w.need(w.beside<QComboBox>(connect, QStringLiteral("Serial Number")),
                               QStringLiteral("the list beside \"Serial Number\""));
    w.click(connect, QStringLiteral("Refresh"));
    w.wait(QStringLiteral("\"%1\" is listed beside \"Serial Number\"").arg(kDongle),
           [&] { return Walk::items(serial).contains(kDongle); });
    if (pictures) w.shot();

    w.step(QStringLiteral("pick-the-dongle"));
    w.pick(serial, kDongle);
    QTableWidget* classic = table_of(w, connect);
    // Column 2 holds the RSSI. The -1 belongs to the device already connected; the search in
    // walk_main_window later waits for the same row to read -45.
    w.wait(QStringLiteral("the connected device \"Bench Headset\" shows with RSSI -1"),
           [&] { return cell(classic, QStringLiteral("Bench Headset"), 2) == QLatin1String("-1"); });
    // The greying has to be seen first. Without this wait the one for the enabled window below
    // could hold at once, before the refresh had even begun.
    w.wait(
        QStringLiteral("the window greys while the profiles are read"), [&] { return !main->isEnabled(); }, 10000);
    QElapsedTimer greyed;
    // Counts from the moment the greying is noticed, not from the pick, and includes the time the
    // next picture takes.
    greyed.start();
    if (pictures) w.shot();

    w.step(QStringLiteral("profiles-read"));
    w.wait(
        QStringLiteral("the window is usable again after the profile refresh"), [&] { return main->isEnabled(); },
        30000);
    w.note(QStringLiteral("the main window was greyed %1 s for the profile refresh").arg(greyed.elapsed() / 1000.0));
    if (pictures) w.shot();
}

}  // namespace

// Each step starts from the state the one before left: a picked dongle, then a running search,
// then a connection. The test types into the simulator at the two ask() calls and afterwards looks
// for the commands this walk causes, such as ">SEARCH=5" and ">CONN=112233445566", so leaving out
// a step here also breaks checks there.
void walk_main_window(Walk& w)
{
    w.step(QStringLiteral("main-window"));
    QWidget* main = main_window(w);
    w.shot();

    w.step(QStringLiteral("refresh-the-ports"));
    pick_the_dongle(w, main, true);
    // Looked up again because pick_the_dongle hands nothing back; without this dock that function
    // would already have thrown.
    QDockWidget* connect = w.dock(main, QStringLiteral("1.Connect"));
    QTableWidget* classic = table_of(w, connect);

    w.step(QStringLiteral("search"));
    w.click(connect, QStringLiteral("Search"));
    // Column 1 holds the address, column 2 the RSSI. "Bench Headset" was in the table before the
    // search with -1, so only its new value -45 shows that the search has reported it.
    w.wait(QStringLiteral("the search lists \"Bench Headset\" and \"Desk Speaker\""), [&] {
        return cell(classic, QStringLiteral("Desk Speaker"), 1) == QLatin1String("112233445566") &&
               cell(classic, QStringLiteral("Bench Headset"), 2) == QLatin1String("-45");
    });
    // The test compares this word exactly and answers with a DEVICE line for "Typed Earbuds". A
    // word it does not know gets no answer, and the wait below then runs out. The search is still
    // running at this point and is stopped only afterwards.
    w.ask(QStringLiteral("typed-device"));
    w.wait(QStringLiteral("the line typed into the simulator shows as the device \"Typed Earbuds\""),
           [&] { return cell(classic, QStringLiteral("Typed Earbuds"), 1) == QLatin1String("0A0B0C0D0E0F"); });
    w.shot();
    w.click(connect, QStringLiteral("Stop"));
    // One button changes its text between "Search" and "Stop", so the return of "Search" is the
    // sign that the search has ended.
    w.wait(
        QStringLiteral("\"Stop\" ends the search"),
        [&] { return w.buttons(connect, QStringLiteral("Search")).size() == 1; }, 5000);

    w.step(QStringLiteral("connect"));
    // The row has to be selected before "Connect"; its address 112233445566 is the one the test
    // looks for in the simulator's ">CONN=" command.
    w.pick_row(classic, QStringLiteral("Desk Speaker"));
    w.click(connect, QStringLiteral("Connect"));
    QDockWidget* facts =
        w.need(w.dock(main, QStringLiteral("4.Connect Message")), QStringLiteral("the dock \"4.Connect Message\""));
    // Qt titles write a shown "&" as "&&", so the lookup needs the doubled form while the failure
    // text has the single one the user sees.
    QDockWidget* controls =
        w.need(w.dock(main, QStringLiteral("2.A2DP&&HFP Control")), QStringLiteral("the dock \"2.A2DP&HFP Control\""));
    QLineEdit* name = w.need(w.beside<QLineEdit>(facts, QStringLiteral("Name")), QStringLiteral("the field \"Name\""));
    QLineEdit* address =
        w.need(w.beside<QLineEdit>(facts, QStringLiteral("Address")), QStringLiteral("the field \"Address\""));
    w.wait(QStringLiteral("\"Connect\" turns to \"Disconnect\", the controls open and the fields show the device"),
           [&] {
               // All the signs are checked together, so the program may bring them about in
               // whatever order it likes, as long as they hold at the same moment.
               return w.buttons(connect, QStringLiteral("Disconnect")).size() == 1 && Walk::usable(controls) &&
                      name->text() == QLatin1String("Desk Speaker") && address->text() == QLatin1String("112233445566");
           });
    w.shot();

    w.step(QStringLiteral("idle"));
    // Makes the test type "IDLE" into the simulator; the walk itself clicks nothing here, so the
    // change on the screen comes from the dongle's side.
    w.ask(QStringLiteral("idle"));
    w.wait(QStringLiteral("the typed IDLE turns \"Disconnect\" back to \"Connect\" and closes the controls"),
           [&] { return w.buttons(connect, QStringLiteral("Connect")).size() == 1 && !controls->isEnabled(); });
    w.shot();
}

// The scan started in "search" is left running through the connection and the first reading of the
// services, and is stopped only before the second. That order lets the walk time the same reading
// with and without a scan.
void walk_ble_tool(Walk& w)
{
    w.step(QStringLiteral("main-window"));
    QWidget* main = main_window(w);

    w.step(QStringLiteral("open-the-ble-tool"));
    w.menu(main, QStringLiteral("Tools"), QStringLiteral("BLE Tool"));
    QWidget* ble = nullptr;
    w.wait(QStringLiteral("the window \"BLE Tool\" shows"),
           [&] { return (ble = w.window(QStringLiteral("BLE Tool"))) != nullptr; });
    w.shot();

    w.step(QStringLiteral("refresh-the-ports"));
    QDockWidget* connect = w.need(w.dock(ble, QStringLiteral("1. Connect")), QStringLiteral("the dock \"1. Connect\""));
    QComboBox* serial = w.need(w.beside<QComboBox>(connect, QStringLiteral("Serial Number")),
                               QStringLiteral("the list beside \"Serial Number\""));
    w.click(connect, QStringLiteral("Refresh"));
    QString zarvo;
    w.wait(QStringLiteral("the Zarvo simulator is listed as \"<its port>@V2.0.1\""), [&] {
        for (const QString& item : Walk::items(serial)) {
            if (item.endsWith(QLatin1String("zarvo-sim@V2.0.1"))) zarvo = item;
        }
        return !zarvo.isEmpty();
    });
    w.pick(serial, zarvo);
    w.wait(QStringLiteral("the window is usable once the dongle is picked"), [&] { return Walk::usable(ble); });
    w.shot();

    w.step(QStringLiteral("search"));
    QTableWidget* found = table_of(w, connect);
    w.click(connect, QStringLiteral("Search"));
    w.wait(QStringLiteral("the search lists 16 devices"), [&] {
        int sims = 0;
        for (const QString& row : Walk::rows(found)) {
            // The conditional is evaluated before the addition, so a row adds 1 at most, whichever
            // case its text is in. The total must be exactly 16: with 15 or 17 matching rows the
            // wait goes on until it fails.
            sims += row.contains(QLatin1String("24b2315e")) || row.contains(QLatin1String("24B2315E")) ? 1 : 0;
        }
        return sims == 16;
    });
    w.shot();

    w.step(QStringLiteral("connect"));
    w.pick_row(found, QStringLiteral("Sim-0001"));
    w.click(connect, QStringLiteral("Connect"));
    w.wait(QStringLiteral("\"Connect\" turns to \"Disconnect\""),
           [&] { return w.buttons(connect, QStringLiteral("Disconnect")).size() == 1; });
    w.wait(QStringLiteral("the window is usable once connected"), [&] { return Walk::usable(ble); });
    w.shot();

    w.step(QStringLiteral("services"));
    QDockWidget* gatt = w.need(w.dock(ble, QStringLiteral("3. Service And Characteristic")),
                               QStringLiteral("the dock \"3. Service And Characteristic\""));
    QList<QAbstractButton*> refresh = w.buttons(gatt, QStringLiteral("Refresh"));
    QAbstractButton* service_refresh = nullptr;
    // The dock may hold several "Refresh" buttons. beside() gives the button nearest to the label,
    // and comparing pointers finds which of them that is.
    for (QAbstractButton* b : refresh) {
        // The one beside the label "Service".
        if (w.beside<QAbstractButton>(gatt, QStringLiteral("Service")) == b) service_refresh = b;
    }
    // Used when the nearest button is not a "Refresh". value(0) gives null for an empty list
    // instead of reading past its end, and need() then turns that null into a failure.
    if (service_refresh == nullptr) service_refresh = refresh.value(0);
    w.click(w.need(service_refresh, QStringLiteral("\"Refresh\" beside \"Service\"")));
    QElapsedTimer discovery;
    // Started right after the click, so the figure in the note also covers the short time until
    // the window greys.
    discovery.start();
    // Seen first for the same reason as in pick_the_dongle: the window is usable before the
    // reading starts as well as after it.
    w.wait(
        QStringLiteral("the window greys while the services are read"), [&] { return !ble->isEnabled(); }, 3000);
    w.wait(QStringLiteral("two services are listed (0x1800 and 0x180F)"), [&] {
        const QString all = Walk::texts(gatt).join(QLatin1Char('\n'));
        return all.contains(QLatin1String("0x1800")) && all.contains(QLatin1String("0x180F"));
    });
    // The 8 s start only once both services are listed, as each wait has its own deadline.
    w.wait(
        QStringLiteral("the window is usable again within 8 s (the scan runs on: the discovery waits out its 5 s)"),
        [&] { return Walk::usable(ble); }, 8000);
    w.note(QStringLiteral("the BLE tool was greyed %1 s for the services during the scan")
               .arg(discovery.elapsed() / 1000.0));
    w.shot();

    w.step(QStringLiteral("services-after-stop"));
    w.click(connect, QStringLiteral("Stop"));
    w.wait(
        QStringLiteral("\"Stop\" ends the scan"),
        [&] { return w.buttons(connect, QStringLiteral("Search")).size() == 1; }, 5000);
    w.click(service_refresh);
    QElapsedTimer quiet;
    quiet.start();
    w.wait(
        QStringLiteral("the window greys while the services are read"), [&] { return !ble->isEnabled(); }, 3000);
    // The 3 s are chosen below the 5 s that the discovery waits out during a scan, so a reading
    // that still took that long would fail here.
    w.wait(
        QStringLiteral("with the scan stopped the services are read in about a second"),
        [&] { return Walk::usable(ble); }, 3000);
    w.note(QStringLiteral("the BLE tool was greyed %1 s for the services with the scan stopped")
               .arg(quiet.elapsed() / 1000.0));
    // Read once and without a wait, because the window being usable again marks the end of the
    // reading.
    const QString all = Walk::texts(gatt).join(QLatin1Char('\n'));
    if (!all.contains(QLatin1String("0x1800")) || !all.contains(QLatin1String("0x180F"))) {
        throw Failure("the two services are no longer listed after the second refresh");
    }
    w.shot();
}

// The generator plays the sine that the capture then measures, so it has to keep running until the
// last step. The checks of its starting values give the figures expected in the results table.
void walk_wav_test(Walk& w)
{
    w.step(QStringLiteral("main-window"));
    QWidget* main = main_window(w);
    w.step(QStringLiteral("refresh-the-ports"));
    pick_the_dongle(w, main, false);

    w.step(QStringLiteral("open-the-wav-test-tool"));
    // The menu entry says "Wav" and the window title "WAV"; both are looked up as written, so the
    // two spellings must stay different.
    w.menu(main, QStringLiteral("Tools"), QStringLiteral("Wav Test Tool"));
    QWidget* wav = nullptr;
    w.wait(QStringLiteral("the window \"WAV Test Tool\" shows"),
           [&] { return (wav = w.window(QStringLiteral("WAV Test Tool"))) != nullptr; });
    w.shot();

    w.step(QStringLiteral("play-a-sine"));
    QDockWidget* generator =
        w.need(w.dock(wav, QStringLiteral("Signal Generator")), QStringLiteral("the dock \"Signal Generator\""));
    QComboBox* play_device = w.need(w.below<QComboBox>(generator, QStringLiteral("AO Channel")),
                                    QStringLiteral("the list under \"AO Channel\""));
    w.click(w.need(w.right_of<QAbstractButton>(generator, play_device), QStringLiteral("\"...\" beside it")));
    // Comparing whole lists checks number and order too: a third unit, or the two swapped, does
    // not pass.
    w.wait(QStringLiteral("the two simulated units are listed under \"AO Channel\""), [&] {
        return Walk::items(play_device) == QStringList{kUnit1, kUnit2};
    });
    w.pick(play_device, kUnit1);
    QComboBox* signal = w.need(w.below<QComboBox>(generator, QStringLiteral("Signal Type")),
                               QStringLiteral("the list under \"Signal Type\""));
    // Starting values are checked without waiting, since nothing the walk has done should still
    // change them.
    if (signal->currentText() != QLatin1String("Sine Wave")) {
        throw Failure("the signal type does not start as \"Sine Wave\"");
    }
    // A 1000 Hz sine of 1 V peak at 48000 S/s.
    const auto* frequency = w.need(w.beside<QSpinBox>(generator, QStringLiteral("Frequency(Hz)")),
                                   QStringLiteral("the field beside \"Frequency(Hz)\""));
    const auto* peak = w.need(w.beside<QDoubleSpinBox>(generator, QStringLiteral("Vpeak:")),
                              QStringLiteral("the field beside \"Vpeak:\""));
    const auto* play_rate = w.need(w.below<QSpinBox>(generator, QStringLiteral("Sample Rate(S/s)")),
                                   QStringLiteral("the field under the signal's \"Sample Rate(S/s)\""));
    // The peak is a floating-point value and so is compared within a tiny margin, while the two
    // whole numbers must match exactly.
    if (frequency->value() != 1000 || std::abs(peak->value() - 1.0) > 1e-9 || play_rate->value() != 48000) {
        throw Failure(QStringLiteral("the signal starts as %1 Hz, %2 V peak, %3 S/s instead of 1000 Hz, 1 V, 48000 S/s")
                          .arg(frequency->value())
                          .arg(peak->value())
                          .arg(play_rate->value())
                          .toStdString());
    }
    w.click(generator, QStringLiteral("Play"));
    w.wait(QStringLiteral("\"Play\" turns to \"Stop\" and the settings grey"),
           [&] { return w.buttons(generator, QStringLiteral("Stop")).size() == 1 && !play_device->isEnabled(); });
    w.shot();

    w.step(QStringLiteral("capture"));
    QDockWidget* capture =
        w.need(w.dock(wav, QStringLiteral("Power Spectrum")), QStringLiteral("the dock of the capture settings"));
    QComboBox* capture_device = w.need(w.below<QComboBox>(capture, QStringLiteral("AI Channel")),
                                       QStringLiteral("the list under \"AI Channel\""));
    // Same label as for the device list above; the widget type asked for tells the two apart.
    QListWidget* channels = w.need(w.below<QListWidget>(capture, QStringLiteral("AI Channel")),
                                   QStringLiteral("the channel list under \"AI Channel\""));
    w.click(w.need(w.right_of<QAbstractButton>(capture, capture_device), QStringLiteral("\"...\" beside it")));
    // The walk picks no device here: after the click on "..." the program itself has to select the
    // first unit and list its channels.
    w.wait(QStringLiteral("the first unit is picked for the capture and its channels are listed"), [&] {
        return capture_device->currentText() == kUnit1 &&
               Walk::items(channels) == QStringList{QStringLiteral("Channel 1"), QStringLiteral("Channel 2")};
    });
    w.tick(channels, QStringLiteral("Channel 1"));
    w.tick(channels, QStringLiteral("Channel 2"));
    // The field may stand on the label's line or under it, so both places are tried before need()
    // reports it missing.
    QSpinBox* rate_box = w.beside<QSpinBox>(capture, QStringLiteral("Sample Rate(S/s)"));
    if (rate_box == nullptr) rate_box = w.below<QSpinBox>(capture, QStringLiteral("Sample Rate(S/s)"));
    w.need(rate_box, QStringLiteral("the capture's sample rate"));
    w.type(rate_box, QStringLiteral("48000"));
    w.wait(
        QStringLiteral("the capture's sample rate reads 48000"), [&] { return rate_box->value() == 48000; }, 3000);
    // The search for "Play" is limited to the capture's dock; the generator's own button reads
    // "Stop" by now and must not be touched.
    w.click(capture, QStringLiteral("Play"));
    QTableWidget* results =
        table_of(w, w.need(w.dock(wav, QStringLiteral("Info")), QStringLiteral("the dock \"Info\"")));
    // A sine of 1 V peak has 1 / sqrt(2) = 0.7071 V rms. Accepted are 998 to 1002 Hz in column 0
    // and about 0.687 to 0.727 V in column 3. Missing cells, or text that is no number and so
    // converts to 0, only keep the wait going while the table fills.
    w.wait(QStringLiteral("the table shows 1000 Hz and 0.707 V rms on both channels"), [&] {
        if (results->rowCount() != 2 || results->columnCount() < 4) return false;
        for (int row = 0; row < 2; ++row) {
            const QTableWidgetItem* frequency = results->item(row, 0);
            const QTableWidgetItem* rms = results->item(row, 3);
            if (frequency == nullptr || rms == nullptr) return false;
            if (std::abs(frequency->text().toDouble() - 1000.0) > 2.0) return false;
            if (std::abs(rms->text().toDouble() - 0.7071) > 0.02) return false;
        }
        return true;
    });
    // The picture covers the whole window, and the 200 pixels are the sum over both colours, not a
    // minimum for each channel.
    w.wait(QStringLiteral("the time chart draws the capture"),
           [&] { return colour_count(wav, kChannel1) + colour_count(wav, kChannel2) > 200; });
    w.shot();

    w.step(QStringLiteral("spectrum"));
    w.tab(wav, QStringLiteral("Power Spectrum"));
    w.wait(QStringLiteral("the spectrum draws the capture"),
           [&] { return colour_count(wav, kChannel1) + colour_count(wav, kChannel2) > 200; });
    w.shot();

    w.step(QStringLiteral("stop"));
    // Only the capture's "Stop" is clicked, yet the wait below also expects the generator to be
    // back at "Play" with its device list enabled: the one click has to end both.
    w.click(capture, QStringLiteral("Stop"));
    w.wait(QStringLiteral("both buttons read \"Play\" again"), [&] {
        return w.buttons(capture, QStringLiteral("Play")).size() == 1 &&
               w.buttons(generator, QStringLiteral("Play")).size() == 1 && play_device->isEnabled();
    });
    w.shot();
}

}  // namespace tessara::walk
