// Saves the main window's quick commands under a lowered file-size limit, to
// show what a write that fails part-way leaves behind:
//
//   console_save_probe save|save-as <current file> <limit in bytes>
//
// "save" makes <current file> the window's current file and clicks Save;
// "save-as" clicks Save as, picks <current file> and answers Yes to the
// question.  The soft limit is lowered just before the click and put back
// after it, so only the save meets it.  Prints each box as "BOX title|text"
// and the current file as "CURRENT path"; exits 0 once a box was answered.
// Standard output is a pipe, which the limit does not cut.

#include "console_file_actions.h"
#include "modal_helper.h"
#include "sim_program_root.h"

#include "presenters/home_presenter.h"
#include "views/home_view.h"
#include "widgets/cmd_btn_table.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QToolButton>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

using namespace tessara;
namespace modal = tessara::testing::modal;

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s save|save-as <current file> <limit>\n", argv[0]);
        return 2;
    }
    const QByteArray mode = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);
    const rlim_t limit = std::strtoull(argv[3], nullptr, 10);
    QApplication app(argc, argv);
    test::SimProgramRoot root;
    if (!QFile::copy(QStringLiteral(TESSARA_SOURCE_DEPENDENCES "/default_cmd.json"),
                     QDir(root.root()).filePath(QStringLiteral("dependences/default_cmd.json")))) {
        std::fprintf(stderr, "cannot lay out the program root\n");
        return 2;
    }
    HomePresenter presenter;
    HomeView* view = presenter.view();
    for (int i = 0; i < 50; ++i) {
        view->get_quick_cmd_table()->append_row(QStringLiteral("Button %1").arg(i),
                                                QStringLiteral(">COMMAND_%1=?\\r\\n").arg(i));
    }

    testing::ModalHelper helper;
    helper.set_observer([](const testing::ModalSeen& seen) {
        if (seen.class_name == QLatin1String("QMessageBox")) {
            std::printf("BOX %s|%s\n", seen.title.toUtf8().constData(), seen.text.toUtf8().constData());
            std::fflush(stdout);
        }
    });
    QToolButton* button = nullptr;
    if (mode == "save") {
        presenter._current_json_file_path = path;
        button = view->get_quick_cmd_save_btn();
    } else if (mode == "save-as") {
        helper.arm(test::choose_file_to_replace(path));
        helper.arm(modal::press(QMessageBox::Yes));
        button = view->get_quick_cmd_save_as_btn();
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.constData());
        return 2;
    }
    helper.arm(modal::press(QMessageBox::Ok));

    std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
    rlimit saved{};
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0) {
        std::perror("getrlimit");
        return 2;
    }
    rlimit lowered = saved;
    lowered.rlim_cur = limit;
    if (setrlimit(RLIMIT_FSIZE, &lowered) != 0) {
        std::perror("setrlimit");
        return 2;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    setrlimit(RLIMIT_FSIZE, &saved);

    std::printf("CURRENT %s\n", presenter._current_json_file_path.toUtf8().constData());
    const bool box_seen = !helper.seen().isEmpty() && helper.pending() == 0;
    return box_seen ? 0 : 3;
}
