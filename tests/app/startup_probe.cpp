// Runs the program's start-up with a shell chosen by the first argument, and
// answers the boxes it shows the way a user would, printing what they said:
//   fail         the shell cannot be built
//   ok           a shell whose window closes itself; prints the style in use
//   exit_system  an error box that ends the program when closed
#include "app/application.h"
#include "widgets/message_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Closes the first modal box that appears, after printing its title and text.
void answer_boxes()
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::printf("BOX|%s|%s|%d\n", box->windowTitle().toUtf8().constData(), box->text().toUtf8().constData(),
                        static_cast<int>(box->icon()));
            std::fflush(stdout);
            timer->stop();
            box->button(QMessageBox::Ok)->click();
        }
    });
    timer->start(20);
}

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
    return tessara::run_application(argv[0], [] { return std::make_unique<SelfClosingShell>(); });
}
