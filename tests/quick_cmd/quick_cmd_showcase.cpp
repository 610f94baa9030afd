// Shows a quick-command table on a real display for a screenshot, in the
// middle of a row drag: rows with ASCII, Chinese, read-only and hex commands,
// the drop line under the row the dragged one would follow.  The drag runs
// through a drag function that sends the drag events itself, then stays in
// progress.  Prints the drop line's place, then READY; runs until ended.
#include "widgets/cmd_btn_table.h"

#include "drag_script.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace tessara;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tessara quick commands"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("5.Command"), &window));
    auto* table = new CMDBtnTable(&window);
    table->loads({
        {QStringLiteral(">SYS_INFO_GET=?\\r\\n"), QStringLiteral("System Info"), false, false},
        {QStringLiteral(">SN_INFO_GET=?\\r\\n"), QStringLiteral("Serial Number"), false, false},
        {QString::fromUtf8(">AT_CMD=查询音量\\r\\n"), QString::fromUtf8("查询音量"), false, true},
        {QStringLiteral("AT"), QStringLiteral("Hex AT"), true, true},
        {QStringLiteral(">BATT\\r\\n"), QStringLiteral("Battery"), false, true},
        {QStringLiteral(">GET A2DP\\r\\n"), QStringLiteral("A2DP Codec"), false, true},
    });
    layout->addWidget(table);
    window.setGeometry(0, 0, 560, 420);
    window.show();

    testing::DragScript script;
    QEventLoop hold;  // the drag stays in progress while the picture is taken
    script.after_step = [&](int step) {
        if (step != 1) return;
        const auto indicator = table->drop_indicator();
        const int top = table->rowViewportPosition(indicator->first);
        const int y = indicator->second ? top - 2 : top + table->rowHeight(indicator->first) + 2;
        const QPoint at = table->viewport()->mapToGlobal(QPoint(table->columnWidth(0) / 2, y));
        QTimer::singleShot(300, &window, [at] {
            std::printf("LINE %d %d\nREADY\n", at.x(), at.y());
            std::fflush(stdout);
        });
        hold.exec();
    };
    table->set_drag_runner(script.runner(*table));
    QTimer::singleShot(300, &window, [&] {
        // Row 0 dragged over the lower half of row 3: the line shows under row 3.
        const QPoint over = testing::lower_half(*table, 3);
        script.steps = {{testing::DragStep::Enter, over}, {testing::DragStep::Move, over}};
        const QPoint start = table->visualRect(table->model()->index(0, 0)).center();
        QTest::mousePress(table->viewport(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(table->viewport(), start + QPoint(0, 20));
    });
    return QApplication::exec();
}
