// The main window over a scripted dongle at the real quiet second: a search
// or a console line started while the dongle choice's hidden queries still
// collect goes out once they have ended, so its replies are never taken in
// as a query's reply.

#include "home_presenter_fixture.h"

#include "components/search_blue_table/search_blue_table.h"
#include "widgets/toggle_button.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextEdit>

namespace tessara::test {
namespace {

class SearchAfterThePick : public HomePresenterTest {
protected:
    QString console() const { return view()->get_interaction_textedit()->toPlainText(); }
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

// "Search" pressed while the choice's hidden queries still collect (the
// connected-device query answers at once and then waits out its quiet second;
// the profile refresh follows): the devices the search reports are never
// taken in as a query's reply.
TEST_F(SearchAfterThePick, ASearchPressedRightAfterThePickFindsEveryDevice)
{
    // The real quiet second, on the scripted dongle's clock.
    ScriptedDongle timed{ScriptedDongle::Kind::Zolten, SerialManagerOptions::zolten()};
    presenter = std::make_unique<HomePresenter>(timed.pipeline());
    const auto end = qScopeGuard([this] { presenter.reset(); });
    script_profiles(timed);
    timed.on(">GET_CONN_INFO", {"NO CONNECTION"});
    timed.on(">SEARCH=5", ScriptedDongle::Reply{{"DEVICE=A1B2C3D4E5F6 RSSI=-45 NAME=Bench Headset CLASS=240404",
                                                 "DEVICE=112233445566 RSSI=-70 NAME=Desk Speaker CLASS=240414"},
                                                0.3,
                                                0.4});
    SearchBlueTable* table = view()->get_search_blue_table();
    ToggleButton* search = view()->get_search_blue_btn();
    for (const double after : {0.0, 0.1, 0.9}) {
        SCOPED_TRACE(after);
        table->clear_blue();
        // Found by "Refresh" (which leaves no dongle chosen), then chosen.
        probe_dongles(*presenter, probed, {kLabel});
        view()->get_sn_select_cb()->setCurrentText(kLabel);
        const double picked = timed.clock().now();
        while (timed.clock().now() < picked + after) {
            QCoreApplication::processEvents();
        }
        // The moment stays put while the press is handled.
        timed.clock().hold(true);
        ASSERT_TRUE(search->isEnabled());
        click(search);
        if (after == 0.0) {
            // A console line typed then goes after the queries too.
            view()->get_interaction_lineedit()->setText(QStringLiteral("STATUS"));
            click(view()->get_interaction_send_btn());
        }
        timed.clock().hold(false);
        EXPECT_TRUE(search->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 2, 10000);
        EXPECT_EQ(cell(table, 0, DeviceSearchTable::address_column), "A1B2C3D4E5F6");
        EXPECT_EQ(cell(table, 1, DeviceSearchTable::address_column), "112233445566");
        QTRY_VERIFY(console().contains("Found device: 112233445566, Name: Desk Speaker"));
        if (after == 0.0) {
            QStringList sent;
            for (const QByteArray& bytes : timed.written()) {
                sent << QString::fromUtf8(bytes);
            }
            EXPECT_GT(sent.indexOf(">STATUS\r\n"), sent.indexOf(">SPP_CH_GET=?\r\n")) << sent.join(' ').toStdString();
            EXPECT_GT(sent.indexOf(">SPP_CH_GET=?\r\n"), 0);
        }
        click(search);
        QTRY_VERIFY(view()->isEnabled() && !search->isChecked());
        ASSERT_TRUE(timed.wait_until_idle());
    }
}

}  // namespace
}  // namespace tessara::test
