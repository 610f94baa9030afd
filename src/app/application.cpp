/*
 * Starts the program, runs its event loop and takes it down again in a fixed order.
 * run_application sets up the environment and the log, creates the GUI application, and only then
 * calls the factory that builds the shell. Errors raised while handling events are caught in
 * notify and the loop goes on; standard exceptions from building or showing the shell end in an
 * error box and exit code 1. On the way out the shell goes first, then the singletons, the
 * application and the log.
 */
#include "app/application.h"

#include "cores/paths.h"
#include "presenters/main_presenter.h"
#include "utils/app_settings.h"
#include "utils/logger.h"
#include "utils/plot_options.h"
#include "utils/process.h"
#include "utils/singleton.h"
#include "widgets/message_widget.h"

#include <QApplication>
#include <QDir>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>
#include <exception>

namespace tessara {
namespace {

// The presenter is a member, so building the shell builds it too. This must therefore happen after
// the GUI application exists.
class MainShell final : public Shell {
public:
    void show() override { presenter_.show(); }

private:
    MainPresenter presenter_;
};

/// Reports an error that escapes an event handler and lets the loop go on.
class TessaraApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "unhandled error in an event handler: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "unhandled error in an event handler\n");
        }
        // After an exception the event is reported as not handled.
        return false;
    }
};

void use_delivered_plugins()
{
    // A delivered build carries the toolkit's plug-ins beside the program;
    // without them (a development build) the installed toolkit's are used.
    const QString plugins = QDir(paths::PROJECT_DIR()).filePath(QStringLiteral("plugins"));
    // Qt looks for its platform plug-in while the application object is being built, so these
    // variables must be set before that.
    if (QDir(plugins).exists()) {
        qputenv("QT_PLUGIN_PATH", QFile::encodeName(plugins));
        qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", QFile::encodeName(QDir(plugins).filePath(QStringLiteral("platforms"))));
    }
}

QString error_box_text(const QString& error)
{
    return QStringLiteral("Please send the following message to ") + support_email() + QStringLiteral(":\n") + error;
}

}  // namespace

void apply_application_style()
{
    // The style comes first because the palette is then asked of the style now in force.
    // QApplication takes ownership of the style object.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

ShellFactory main_shell()
{
    // Returns a recipe, not a shell: nothing is built until run_application calls it.
    return [] { return std::make_unique<MainShell>(); };
}

int run_application(const char* program_name, const ShellFactory& make_shell)
{
    use_delivered_plugins();
    use_plain_event_loop();
    // Without a log the start ends here with 2, before any GUI object exists.
    if (!logging::open_file_log(paths::LOG_FILE().toStdString())) {
        return 2;
    }

    int exit_code = 0;
    {
        // Qt requires this policy to be set before the application object is created.
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
        // The toolkit takes no options from the program's command line.
        int argc = 1;
        // QApplication keeps referring to argc and argv, so they are declared before it and
        // outlive it. Names longer than 255 characters are cut.
        char name[256];
        std::snprintf(name, sizeof name, "%s", program_name != nullptr ? program_name : "Tessara");
        char* argv[] = {name, nullptr};
        TessaraApplication app(argc, argv);
        // Declared outside the try block, so a shell that was already built still exists while the
        // error box is shown.
        std::unique_ptr<Shell> shell;
        try {
            apply_application_style();
            plot_options().antialias = true;
            plot_options().use_opengl = true;

            shell = make_shell();
            shell->show();
            QApplication::exec();
        } catch (const std::exception& e) {
            const QString text = QString::fromUtf8(e.what());
            TLOG_WARNING("程序出现错误: {}", text);
            MessageWidget::instance().show_error_message(error_box_text(text));
            exit_code = 1;
        }
        // Ends the shell while the singletons and the application are still there; the application
        // itself goes at the end of this block.
        shell.reset();
        destroy_singletons();
    }
    logging::close_file_log();
    return exit_code;
}

}  // namespace tessara
