// Runs the program's start-up with a shell chosen by the first argument, and
// answers the boxes it shows the way a user would, printing what they said:
//   fail         the shell cannot be built
//   ok           a shell whose window closes itself; prints the style in use
//   exit_system  an error box that ends the program when closed
//   exit_system_auto_close
//                an error box with auto-close and the exit flag: the user
//                closes it at once, the program ends when its timer fires
//   main         the program's own shell (main_shell()); once it is shown it
//                prints the visible windows' titles and closes every window
#include "app/application.h"
#include "widgets/message_widget.h"

#include "modal_helper.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Closes the first modal box that appears, after printing its title, text
// and icon.
void answer_boxes()
{
    auto* modal = new tessara::testing::ModalHelper;
    modal->setParent(qApp);
    modal->set_observer([](const tessara::testing::ModalSeen& seen) {
        std::printf("BOX|%s|%s|%d\n", seen.title.toUtf8().constData(), seen.text.toUtf8().constData(),
                    static_cast<int>(seen.icon));
        std::fflush(stdout);
    });
    modal->arm(tessara::testing::modal::press(QMessageBox::Ok));
}

/// A shell without a window that keeps the event loop running; should nothing
/// end the process, it gives up after a while with code 3.
class IdleShell final : public tessara::Shell {
public:
    void show() override
    {
        QTimer::singleShot(20000, qApp, [] { QApplication::exit(3); });
    }
};

/// The program's shell; when shown, it reports the visible windows and closes
/// them all, which ends the event loop.
class ClosingMainShell final : public tessara::Shell {
public:
    ClosingMainShell() : shell_(tessara::main_shell()()) {}
    void show() override
    {
        shell_->show();
        QTimer::singleShot(200, qApp, [] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->isVisible()) {
                    std::printf("SHOWN|%s\n", window->windowTitle().toUtf8().constData());
                }
            }
            std::fflush(stdout);
            QApplication::closeAllWindows();
        });
    }

private:
    std::unique_ptr<tessara::Shell> shell_;
};

class SelfClosingShell final : public tessara::Shell {
public:
    void show() override
    {
        window_.setWindowTitle("probe");
        window_.show();
        std::printf("STYLE|%s\n", QApplication::style()->name().toUtf8().constData());
        std::fflush(stdout);
        QTimer::singleShot(100, &window_, [this] { window_.close(); });
    }

private:
    QMainWindow window_;
};

}  // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "ok";
    if (std::strcmp(mode, "fail") == 0) {
        return tessara::run_application(argv[0], []() -> std::unique_ptr<tessara::Shell> {
            answer_boxes();
            throw std::runtime_error("cannot load dependences/libCalderix.so: 没有那个文件");
        });
    }
    if (std::strcmp(mode, "exit_system") == 0) {
        return tessara::run_application(argv[0], []() -> std::unique_ptr<tessara::Shell> {
            answer_boxes();
            tessara::MessageWidget::instance().show_error_message("closing ends the program", "Error", false, 3.0,
                                                                  true);
            std::printf("NOT REACHED\n");
            return nullptr;
        });
    }
    if (std::strcmp(mode, "exit_system_auto_close") == 0) {
        return tessara::run_application(argv[0], []() -> std::unique_ptr<tessara::Shell> {
            answer_boxes();
            tessara::MessageWidget::instance().show_error_message("ends the program later", "Error", true, 0.5, true);
            std::printf("CLOSED BY USER\n");
            std::fflush(stdout);
            return std::make_unique<IdleShell>();
        });
    }
    if (std::strcmp(mode, "main") == 0) {
        return tessara::run_application(argv[0], []() -> std::unique_ptr<tessara::Shell> {
            answer_boxes();
            return std::make_unique<ClosingMainShell>();
        });
    }
    return tessara::run_application(argv[0], [] { return std::make_unique<SelfClosingShell>(); });
}
