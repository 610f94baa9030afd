// What the main window's console sends reaches the ENC tool's console too:
// typed lines (Return and "Send") and quick-command rows, each shown once as
// a Send line in hex, each written to the dongle once.

#include "home_presenter_fixture.h"

#include "apis/zolten_api.h"
#include "presenters/enc_presenter.h"
#include "views/enc_view.h"
#include "widgets/cmd_btn_table.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace tessara::test {
namespace {

class EncConsoleFromTheMainWindow : public HomePresenterTest {
protected:
    void open_port()
    {
        presenter->model()->connect_equipment(dongle.port_name());
        ASSERT_TRUE(presenter->get_api() && presenter->get_api()->is_open());
        dongle.clear_written();
    }
    static QStringList send_lines(const QTextEdit* console)
    {
        QStringList out;
        for (const QString& line : console->toPlainText().split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("Send: "))) {
                out << line.mid(line.indexOf(QStringLiteral("Send: ")) + 6);
            }
        }
        return out;
    }
};

TEST_F(EncConsoleFromTheMainWindow, EveryLineTheMainConsoleSendsShowsThereOnce)
{
    open_port();
    ENCPresenter enc(presenter->get_api().get());
    QLineEdit* line = view()->get_interaction_lineedit();

    line->setText(QStringLiteral("STATUS"));
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_TRUE(dongle.wait_for_written(1));
    line->setText(QStringLiteral("VER"));
    QTest::mouseClick(view()->get_interaction_send_btn(), Qt::LeftButton);
    ASSERT_TRUE(dongle.wait_for_written(2));
    CMDBtnTable* table = view()->get_quick_cmd_table();
    table->loads({{"0d0a", "hex digits", false, true}});
    QTest::mouseClick(table->cellWidget(0, CMDBtnTable::button_column), Qt::LeftButton);
    ASSERT_TRUE(dongle.wait_for_written(3));

    EXPECT_EQ(dongle.written(), (QList<QByteArray>{">STATUS\r\n", ">VER\r\n", "0d0a"}));
    // STATUS and VER in hex, the hex row as it stands.
    EXPECT_EQ(send_lines(enc.view()->get_output_textedit()), (QStringList{"535441545553", "564552", "0d0a"}));
}

}  // namespace
}  // namespace tessara::test
