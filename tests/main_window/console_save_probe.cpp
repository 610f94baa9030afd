// Saves the main window's quick commands under a lowered file-size limit, to
// show what a write that fails part-way leaves behind:
//
//   console_save_probe save|save-as <current file> <limit in bytes>
//
// "save" opens <current file> (a quick-command file), adds rows and clicks
// Save; "save-as" adds rows, clicks Save as, picks <current file> and
// answers Yes to the question.  The soft limit is lowered just before the
// click and put back after it, so only the save meets it.  Prints each box
// as "BOX title|text", "KEPT" when <current file> holds what it held before
// the click, and then saves once more, within the limit, to tell the current
// file: "CURRENT path" when that save reached <current file>.  Exits 0 once
// every box was answered.  Standard output is a pipe, which the limit does
// not cut.

#include "checkout_paths.h"
#include "console_file_actions.h"
#include "modal_helper.h"
#include "sim_program_root.h"

#include "models/quick_command_file.h"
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

namespace {

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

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
    if (!QFile::copy(QString::fromUtf8(tessara::test::path_in(TESSARA_SOURCE_DEPENDENCES, "default_cmd.json")),
                     QDir(root.root()).filePath(QStringLiteral("dependences/default_cmd.json")))) {
        std::fprintf(stderr, "cannot lay out the program root\n");
        return 2;
    }
    HomePresenter presenter;
    HomeView* view = presenter.view();
    testing::ModalHelper helper;
    helper.set_observer([](const testing::ModalSeen& seen) {
        if (seen.class_name == QLatin1String("QMessageBox")) {
            std::printf("BOX %s|%s\n", seen.title.toUtf8().constData(), seen.text.toUtf8().constData());
            std::fflush(stdout);
        }
    });
    QToolButton* button = nullptr;
    if (mode == "save") {
        // Made current as the user does: opened.
        helper.arm(modal::choose_file(path));
        QTest::mouseClick(view->get_quick_cmd_open_btn(), Qt::LeftButton);
        button = view->get_quick_cmd_save_btn();
    } else if (mode == "save-as") {
        helper.arm(test::choose_file_to_replace(path));
        helper.arm(modal::press(QMessageBox::Yes));
        button = view->get_quick_cmd_save_as_btn();
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.constData());
        return 2;
    }
    for (int i = 0; i < 50; ++i) {
        view->get_quick_cmd_table()->append_row(QStringLiteral("Button %1").arg(i),
                                                QStringLiteral(">COMMAND_%1=?\\r\\n").arg(i));
    }
    helper.arm(modal::press(QMessageBox::Ok));
    const QByteArray before = read_file(path);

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

    if (read_file(path) == before) {
        std::printf("KEPT\n");
    }
    // Save writes the table to the current file.
    helper.arm(modal::press(QMessageBox::Ok));
    QTest::mouseClick(view->get_quick_cmd_save_btn(), Qt::LeftButton);
    if (QuickCommandFile::read(path) == view->get_quick_cmd_table()->dumps()) {
        std::printf("CURRENT %s\n", path.toUtf8().constData());
    }
    std::fflush(stdout);
    const bool box_seen = !helper.seen().isEmpty() && helper.pending() == 0;
    return box_seen ? 0 : 3;
}
