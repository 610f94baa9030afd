// Shows the shared widgets on a real display for a screenshot: a toggle group
// with one member checked, the display-mode popup open, both search tables
// filled, and a message box above them.  Prints where things are, then READY
// once everything is up; runs until it is ended.
#include "components/search_blue_table/search_blue_table.h"
#include "components/search_blue_table/search_le_blue_table.h"
#include "resource_bundle.h"
#include "widgets/button_mutual_exclusion.h"
#include "widgets/display_mode_button.h"
#include "widgets/menu_label.h"
#include "widgets/message_widget.h"
#include "widgets/toggle_button.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace tessara;

namespace {

void print_rect(const char* what, const QWidget* widget)
{
    const QPoint at = widget->mapToGlobal(QPoint());
    std::printf("%s %d %d %d %d\n", what, at.x(), at.y(), widget->width(), widget->height());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    init_resources();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tessara widgets showcase"));
    auto* layout = new QVBoxLayout(&window);

    auto* buttons = new QHBoxLayout;
    auto* quick = new ToggleButton(&window);
    auto* search = new ToggleButton(&window);
    auto* connect = new ToggleButton(&window);
    quick->setText(QStringLiteral("Quick Search"));
    quick->set_checked_text(QStringLiteral("Stop"));
    search->setText(QStringLiteral("Search"));
    search->set_checked_text(QStringLiteral("Stop"));
    connect->setText(QStringLiteral("Connect"));
    connect->set_checked_text(QStringLiteral("Disconnect"));
    auto* group = new ButtonMutualExclusion(&window);
    group->add_button(quick);
    group->add_button(search);
    quick->set_checked();
    search->set_checked();  // the group unchecks "Quick Search"
    connect->set_checked();
    buttons->addWidget(quick);
    buttons->addWidget(search);
    buttons->addWidget(connect);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* classic = new SearchBlueTable(&window);
    classic->set_blue({BlueVO("00BB435B577D", -65, "1MORE HQ31", "240404"),
                       BlueVO("1C52166B4370", -1, QString::fromUtf8("会议耳机 Pro"), "200400"),
                       BlueVO("A1B2C3D4E5F6", -80, "Speaker <b>X</b>", "240414")});
    classic->selectRow(1);
    auto* le = new SearchLEBlueTable(&window);
    le->set_blue({LEBlueVO("1C52166B436E", -76, "QCY-QY19", "0xf"), LEBlueVO("2A0B3C4D5E6F", -58, "Earbud L", "0x1")});
    auto* placeholder = new SearchBlueTable(&window);
    placeholder->clear_blue();
    // As the main window's form has them: word wrap off.
    for (QTableWidget* table : std::initializer_list<QTableWidget*>{classic, le, placeholder}) {
        table->setWordWrap(false);
        table->resizeRowsToContents();
    }
    layout->addWidget(new QLabel(QStringLiteral("Classic"), &window));
    layout->addWidget(classic);
    layout->addWidget(new QLabel(QStringLiteral("LE Audio"), &window));
    layout->addWidget(le);
    layout->addWidget(new QLabel(QStringLiteral("Cleared"), &window));
    layout->addWidget(placeholder);

    // A console input line with the send-mode button beside it, at the bottom
    // as in the windows, so the popup opens above it.
    auto* input_row = new QHBoxLayout;
    auto* input = new QLineEdit(QStringLiteral(">SYS_INFO_GET=?"), &window);
    auto* mode = new DisplayModeButton(&window);
    mode->setIcon(QIcon(QStringLiteral(":/icons/images/View More.png")));
    mode->setIconSize(QSize(20, 20));
    mode->setFixedSize(30, 30);
    input_row->addWidget(input);
    input_row->addWidget(mode);
    layout->addLayout(input_row);

    window.setGeometry(0, 0, 900, 760);
    window.show();

    QTimer::singleShot(300, &window, [&] {
        // The box runs modally; the popup opens from inside its loop, above
        // it, then READY is printed.
        QTimer::singleShot(300, &window, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                print_rect("BOX", box);
            }
            mode->set_current_mode(DisplayModeEnum::Hex);
            mode->click();
            QTimer::singleShot(300, &window, [&] {
                print_rect("POPUP", mode->menu_popup());
                print_rect("SELECTED", mode->entries()[2]);
                print_rect("BUTTON", mode);
                std::printf("READY\n");
                std::fflush(stdout);
            });
        });
        MessageWidget::instance().show_info_message(QStringLiteral("Search finished: 3 devices found."));
    });
    return QApplication::exec();
}
