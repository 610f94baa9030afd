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
//   main_busy_exit
//                the program's own shell: probes the ports, chooses the first
//                dongle found, and once a step of the profile refresh that
//                follows has been abandoned asks for a classic search (it
//                starts when the refresh ends), prints CLOSING and closes
//                every window
#include "app/application.h"
#include "models/home/abandoned_step_registry.h"
#include "views/home_view.h"
#include "widgets/message_widget.h"
#include "widgets/toggle_button.h"

#include "modal_helper.h"

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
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

/// Drives the main window to a busy state, then closes every window.
class BusyClosingMainShell final : public tessara::Shell {
public:
    BusyClosingMainShell() : shell_(tessara::main_shell()()) {}
    void show() override
    {
        shell_->show();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* home = qobject_cast<tessara::HomeView*>(window)) {
                home_ = home;
            }
        }
        if (home_ == nullptr) {
            std::printf("NO MAIN WINDOW\n");
            QApplication::exit(5);
            return;
        }
        home_->get_sn_refresh_btn()->click();
        connect_timer_.setInterval(20);
        QObject::connect(&connect_timer_, &QTimer::timeout, [this] { step(); });
        connect_timer_.start();
        QTimer::singleShot(60000, qApp, [] { QApplication::exit(4); });
    }

private:
    void step()
    {
        QComboBox* combo = home_->get_sn_select_cb();
        if (!chosen_) {
            if (combo->count() > 1) {
                chosen_ = true;
                std::printf("CHOOSING|%s\n", combo->itemText(1).toUtf8().constData());
                std::fflush(stdout);
                combo->setCurrentIndex(1);
            }
            return;
        }
        if (!search_pressed_) {
            if (tessara::AbandonedStepRegistry::instance().pending() == 0) {
                return;
            }
            // The window is busy: the search is asked for as its button
            // would; it starts once the choice's refresh has ended.
            search_pressed_ = true;
            home_->get_search_blue_btn()->setChecked(true);
            return;
        }
        if (!home_->isEnabled()) {
            return;
        }
        connect_timer_.stop();
        // Closed once the search has had time to start on its thread, while
        // the abandoned step still runs.
        QTimer::singleShot(300, qApp, [] {
            std::printf("CLOSING\n");
            std::fflush(stdout);
            QApplication::closeAllWindows();
        });
    }

    std::unique_ptr<tessara::Shell> shell_;
    tessara::HomeView* home_ = nullptr;
    QTimer connect_timer_;
    bool chosen_ = false;
    bool search_pressed_ = false;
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
    if (std::strcmp(mode, "main_busy_exit") == 0) {
        return tessara::run_application(argv[0], [] { return std::make_unique<BusyClosingMainShell>(); });
    }
    if (std::strcmp(mode, "main") == 0) {
        return tessara::run_application(argv[0], []() -> std::unique_ptr<tessara::Shell> {
            answer_boxes();
            return std::make_unique<ClosingMainShell>();
        });
    }
    return tessara::run_application(argv[0], [] { return std::make_unique<SelfClosingShell>(); });
}
