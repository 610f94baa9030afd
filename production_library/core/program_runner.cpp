/*
 * Spawns a program directly from an argument list and polls for its end against a steady clock. A
 * child that outlives the limit gets SIGTERM, two seconds to leave, then SIGKILL. Whichever way it
 * ends, it is waited for, so no zombie stays behind in the host.
 */
#include "core/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace brennock {
namespace {

// True when the child ended before `deadline` (and was reaped).
bool ReapBefore(pid_t pid, std::chrono::steady_clock::time_point deadline)
{
    while (true) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // waitpid gives 0 while the child runs. An error other than EINTR, such as ECHILD, means
        // there is nothing left to wait for and counts as ended.
        if (r == pid || (r < 0 && errno != EINTR)) return true;
        // Tested after waitpid, so even a limit of 0 gives the child one look.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, double limitSeconds)
{
    if (argv.empty()) return ProgramRun::NotStarted;
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which must stay unchanged until the spawn
    // returns.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return ProgramRun::NotStarted;

    // A negative or NaN limit fails the comparison and becomes 0.
    const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(limitSeconds > 0 ? limitSeconds : 0));
    if (ReapBefore(pid, std::chrono::steady_clock::now() + limit)) return ProgramRun::Ended;
    ::kill(pid, SIGTERM);
    if (!ReapBefore(pid, std::chrono::steady_clock::now() + std::chrono::seconds(2))) {
        ::kill(pid, SIGKILL);
        int status = 0;
        // SIGKILL cannot be caught, so this wait may block; it is repeated only when a signal
        // interrupts it.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }
    return ProgramRun::TimedOut;
}

}  // namespace brennock
