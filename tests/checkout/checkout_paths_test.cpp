// The paths of this checkout a test program is given: each names its file
// from the build tree the program runs in, from any working folder, while
// the compile lines of the build hold no path of the checkout, so that a
// checkout at another path compiles alike.

#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "checkout_paths.h"

namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CheckoutPaths, MacrosNameTheFilesOfThisBuildAndCheckout)
{
    EXPECT_TRUE(fs::equivalent(THIS_PROGRAM, "/proc/self/exe")) << THIS_PROGRAM;
    EXPECT_NE(file_text(THIS_SOURCE).find("MacrosNameTheFilesOfThisBuildAndCheckout"), std::string::npos)
        << THIS_SOURCE;
    EXPECT_TRUE(fs::is_regular_file(fs::path(THIS_BUILD_FOLDER) / "CTestTestfile.cmake")) << THIS_BUILD_FOLDER;
    EXPECT_TRUE(fs::is_regular_file(fs::path(BUILD_TREE) / "CMakeCache.txt")) << BUILD_TREE;
    EXPECT_TRUE(fs::is_regular_file(fs::path(SOURCE_TREE) / "cmake" / "TessaraTesting.cmake")) << SOURCE_TREE;
    EXPECT_TRUE(fs::is_regular_file(PATHS_PROBE)) << PATHS_PROBE;
    for (const char* path : {THIS_PROGRAM, THIS_SOURCE, THIS_BUILD_FOLDER, BUILD_TREE, SOURCE_TREE}) {
        EXPECT_TRUE(fs::path(path).is_absolute()) << path;
    }
}

TEST(CheckoutPaths, KeepOneCopyOfEveryPath)
{
    const char* shots = tessara::test::build_path("tests/checkout");
    EXPECT_STREQ(shots, THIS_BUILD_FOLDER);
    EXPECT_EQ(tessara::test::build_path("tests/checkout"), shots);
    EXPECT_STREQ(tessara::test::path_in(shots, "a.png"), (std::string(THIS_BUILD_FOLDER) + "/a.png").c_str());
    EXPECT_STREQ(tessara::test::source_path(""), SOURCE_TREE);

    // Asked for at once from several threads, a path is made once.
    std::vector<const char*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = tessara::test::path_in(THIS_BUILD_FOLDER, "threads.png"); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(std::set<const char*>(seen.begin(), seen.end()).size(), 1U);
    EXPECT_STREQ(seen[0], tessara::test::path_in(THIS_BUILD_FOLDER, "threads.png"));
}

struct ProbeRun {
    int exit_code = -1;
    QString out;
    QString err;
};

QString read_text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return QString::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

// A program started from the root folder, its output kept in files beside
// `outputs`. Started with fork and exec, not QProcess: clang's thread
// sanitizer stops on the clone that QProcess starts a program with.
ProbeRun run_from_root(const fs::path& program, const fs::path& outputs)
{
    const std::string out_file = outputs.string() + ".out";
    const std::string err_file = outputs.string() + ".err";
    const std::string path = program.string();
    ProbeRun r;
    const pid_t child = ::fork();
    if (child < 0) {
        r.err = QStringLiteral("fork failed");
        return r;
    }
    if (child == 0) {
        const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0 ||
            ::chdir("/") != 0) {
            ::_exit(126);
        }
        ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    for (int waited_ms = 0; ::waitpid(child, &status, WNOHANG) == 0; waited_ms += 10) {
        if (waited_ms >= 30000) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            r.err = QStringLiteral("%1 did not end within 30 s").arg(QString::fromStdString(path));
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_text(out_file);
    r.err = read_text(err_file);
    return r;
}

// The probe program copied to `program` and started from the root folder.
ProbeRun run_probe_copy(const fs::path& program)
{
    fs::create_directories(program.parent_path());
    fs::copy_file(PATHS_PROBE, program, fs::copy_options::overwrite_existing);
    return run_from_root(program, program);
}

TEST(CheckoutPaths, FollowTheTreeTheProgramLiesIn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();

    // A build tree of its own, its cache naming a source tree.
    const fs::path tree = root / "tree";
    fs::create_directories(tree);
    std::ofstream(tree / "CMakeCache.txt") << "# a cache\nCMAKE_BUILD_TYPE:STRING=Debug\n"
                                              "CMAKE_HOME_DIRECTORY:INTERNAL=/src/of the tree\n";
    const ProbeRun in_tree = run_probe_copy(tree / "tests" / "bin" / "probe");
    EXPECT_EQ(in_tree.exit_code, 0) << in_tree.err.toStdString();
    EXPECT_EQ(in_tree.out, QString::fromStdString(tree.string() + "\n/src/of the tree\n"));

    // A cache that names no source tree: the build tree serves, the source
    // tree is refused with the cache's path.
    const fs::path bare = root / "bare";
    fs::create_directories(bare);
    std::ofstream(bare / "CMakeCache.txt") << "CMAKE_BUILD_TYPE:STRING=Debug\n";
    const ProbeRun no_home = run_probe_copy(bare / "bin" / "probe");
    EXPECT_EQ(no_home.exit_code, 1);
    EXPECT_EQ(no_home.out, QString::fromStdString(bare.string() + "\n"));
    EXPECT_TRUE(
        no_home.err.contains(QString::fromStdString((bare / "CMakeCache.txt").string()) + " names no source tree"))
        << no_home.err.toStdString();

    // No build tree above the program.
    const ProbeRun outside = run_probe_copy(root / "alone" / "probe");
    EXPECT_EQ(outside.exit_code, 1);
    EXPECT_TRUE(outside.out.isEmpty()) << outside.out.toStdString();
    EXPECT_TRUE(
        outside.err.contains(QString::fromStdString((root / "alone" / "probe").string()) + " is not in a build tree"))
        << outside.err.toStdString();
}

TEST(CheckoutPaths, ProbeInThisBuildFindsTheTreesOfThisProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ProbeRun run = run_from_root(PATHS_PROBE, fs::path(dir.path().toStdString()) / "probe");
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QString::fromUtf8(BUILD_TREE) + '\n' + SOURCE_TREE + '\n');
}

// The arguments of a compile command as the shell splits them (the quoting
// CMake writes: '...', "..." and backslash escapes).
std::vector<std::string> split_command(const std::string& command)
{
    std::vector<std::string> args;
    std::string arg;
    bool in_arg = false;
    char quote = 0;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (quote == '\'') {
            if (c == '\'') {
                quote = 0;
            } else {
                arg += c;
            }
        } else if (c == '\\' && i + 1 < command.size()) {
            arg += command[++i];
            in_arg = true;
        } else if (quote == '"') {
            if (c == '"') {
                quote = 0;
            } else {
                arg += c;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
            in_arg = true;
        } else if (c == ' ') {
            if (in_arg) {
                args.push_back(arg);
            }
            arg.clear();
            in_arg = false;
        } else {
            arg += c;
            in_arg = true;
        }
    }
    if (in_arg) {
        args.push_back(arg);
    }
    return args;
}

// Where an argument of a compile names the checkout, only as a path that the
// compiler cache takes relative to its base (the file compiled, its output,
// an include folder or file) or as the debug map it leaves out of the hash;
// and a file included first holds no path of the checkout either.
TEST(CompileLines, HoldNoPathOfTheCheckout)
{
    const QRegularExpression through_ccache("^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]+=(.*/)?ccache$",
                                            QRegularExpression::MultilineOption);
    if (!through_ccache.match(QString::fromStdString(file_text(fs::path(BUILD_TREE) / "CMakeCache.txt"))).hasMatch()) {
        GTEST_SKIP() << "not compiled through ccache: the compiles name the checkout";
    }
    const std::string database = file_text(fs::path(BUILD_TREE) / "compile_commands.json");
    ASSERT_FALSE(database.empty());
    const std::vector<std::string> trees = {BUILD_TREE, SOURCE_TREE};
    const QRegularExpression entry(R"re("command": "((?:[^"\\]|\\.)*)")re");
    int commands = 0;
    std::set<std::string> faults;
    for (auto it = entry.globalMatch(QString::fromStdString(database)); it.hasNext();) {
        // The JSON escapes of the command: \" and \\.
        const std::string json = it.next().captured(1).toStdString();
        std::string command;
        for (std::size_t i = 0; i < json.size(); ++i) {
            command += json[i] == '\\' && i + 1 < json.size() ? json[++i] : json[i];
        }
        ++commands;
        const std::vector<std::string> args = split_command(command);
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            const bool names_checkout = std::any_of(trees.begin(), trees.end(), [&](const std::string& tree) {
                return arg.find(tree) != std::string::npos;
            });
            if (!names_checkout) {
                continue;
            }
            const bool a_path = std::any_of(trees.begin(), trees.end(), [&](const std::string& tree) {
                return arg.starts_with(tree + "/") || arg.starts_with("-I" + tree + "/") || arg == "-I" + tree;
            });
            if (!a_path && !arg.starts_with("-fdebug-prefix-map=" + std::string(BUILD_TREE) + "=")) {
                faults.insert(arg);
            }
            // GCC's form, and clang's (-Xclang -include -Xclang <file>).
            const bool included_first = (i > 0 && args[i - 1] == "-include") ||
                                        (i > 2 && args[i - 1] == "-Xclang" && args[i - 2] == "-include");
            if (a_path && included_first) {
                const std::string text = file_text(arg);
                if (text.find(SOURCE_TREE) != std::string::npos || text.find(BUILD_TREE) != std::string::npos) {
                    faults.insert(arg + " (holds a path of the checkout)");
                }
            }
        }
    }
    EXPECT_GT(commands, 100);
    for (const std::string& fault : faults) {
        ADD_FAILURE() << "a compile line holds a path of the checkout: " << fault;
    }
}

}  // namespace
