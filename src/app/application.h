#pragma once
// Start-up of the program: the log, the GUI application, the shell, the
// event loop.

#include <functional>
#include <memory>

namespace tessara {

/// What the start-up shows and runs: the shell of the program.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void show() = 0;
};

using ShellFactory = std::function<std::unique_ptr<Shell>()>;

/// The program's look: the Fusion style with its standard (light) palette.
/// Needs the GUI application; tests of windows call it too.
void apply_application_style();

/// The program's shell, `MainPresenter`.
ShellFactory main_shell();

/// Runs the program: opens the log, creates the GUI application (the
/// program's own command line is not handed to it), builds the shell with
/// `make_shell`, shows it and runs the event loop.  Returns the process's exit
/// code: 0 when the event loop ended, non-zero when the log could not be
/// opened or the shell could not be built (after the error box was closed).
int run_application(const char* program_name, const ShellFactory& make_shell);

}  // namespace tessara
