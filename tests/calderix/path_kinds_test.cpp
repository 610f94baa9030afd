// The library's readers and writers of named files on every kind of path:
// the configuration file layer (Tool_Cfg.ini) and the WAV file model.  Each
// call runs in a child process with a deadline, so that a call that blocks
// or reads without end is reported, not waited for.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/ini_file.h"
#include "core/wav_file.h"
#include "sanitizer_build.h"
#include "support/path_kinds.h"
#include "support/test_files.h"

namespace calderix::test {
namespace {

constexpr bool kSanitized = tessara::test::kAddressSanitizer || tessara::test::kThreadSanitizer;

constexpr unsigned kDeadlineSeconds = 5;

// Runs `check` in a child process that ends after the deadline: "" when the
// check held, else what went wrong.
std::string InChild(const std::function<bool()>& check)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::alarm(kDeadlineSeconds);
        // A read without end runs out of memory soon rather than filling
        // the machine's (the sanitizers reserve their own address space).
        if (!kSanitized) {
            const rlimit data{512ull << 20, 512ull << 20};
            ::setrlimit(RLIMIT_DATA, &data);
        }
        bool held = false;
        try {
            held = check();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(held ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return "no child";
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status) == SIGALRM ? "blocked past the deadline"
                                           : "ended by signal " + std::to_string(WTERMSIG(status));
    }
    if (WEXITSTATUS(status) == 2) return "ended by an exception";
    return WEXITSTATUS(status) == 0 ? "" : "wrong result";
}

// A name of its own for each kind of path.
std::string Stem(PathKind kind, const std::string& name)
{
    return std::to_string(static_cast<int>(kind)) + "-" + name;
}

const char kIni[] = "[Calderix]\r\nPlayFrameSize=0.25\r\n";

TEST(PathKinds, TheConfigurationFileLayerReadsRegularFilesOnly)
{
    TempDir dir;
    for (const PathKind kind : EveryPathKind()) {
        const std::string path = MakePath(dir.path(), Stem(kind, "Tool_Cfg.ini"), kind, kIni);
        const bool regular = kind == PathKind::Regular || kind == PathKind::LongName;
        // A read gives the value, or the fallback.
        EXPECT_EQ(InChild([&] {
                      return IniFile(path).ReadString("Calderix", "PlayFrameSize", "0.5") == (regular ? "0.25" : "0.5");
                  }),
                  "")
            << NameOf(kind);
        // A write changes a regular file only, and leaves any other path as
        // it was.
        EXPECT_EQ(InChild([&] { return IniFile(path).WriteString("Calderix", "LogId", "666") == regular; }), "")
            << NameOf(kind);
        if (regular) {
            EXPECT_EQ(ReadFile(path), "[Calderix]\r\nPlayFrameSize=0.25\r\nLogId=666\r\n");
        }
        struct stat st {};
        if (kind == PathKind::Fifo) {
            EXPECT_TRUE(::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
        }
        if (kind == PathKind::Device) {
            EXPECT_TRUE(::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode));
        }
        if (kind == PathKind::DanglingLink) {
            EXPECT_TRUE(::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
            EXPECT_FALSE(Exists(dir.path() + "/nothing-" + Stem(kind, "Tool_Cfg.ini")));
        }
    }
}

// A 48 kHz mono 16-bit file of four samples.
std::string SmallWav()
{
    return MonoWav16({1, 2, 3, 0xFFFF});
}

TEST(PathKinds, TheWavReaderAndWriterTakeRegularFilesOnly)
{
    TempDir dir;
    const std::string wav = SmallWav();
    for (const PathKind kind : EveryPathKind()) {
        const bool regular = kind == PathKind::Regular || kind == PathKind::LongName;
        const std::string in = MakePath(dir.path(), Stem(kind, "in.wav"), kind, wav);
        EXPECT_EQ(InChild([&] {
                      WaveHeader header;
                      std::vector<uint8_t> data;
                      const bool read = ReadWaveHeader(in, header) && ReadWaveFile(in, header, data);
                      return read == regular && (!read || (header.format.channels == 1 && data.size() == 8));
                  }),
                  "")
            << NameOf(kind);

        // A name that is not there yet is a file to create; any other kind
        // of path is refused and left as it was.
        const std::string out = MakePath(dir.path(), Stem(kind, "out.wav"), kind, "", false);
        EXPECT_EQ(InChild([&] { return WriteWaveFile(out, 1, 48000, {1, 0, 2, 0}) == regular; }), "") << NameOf(kind);
        if (regular) {
            EXPECT_EQ(FileSize(out), 46 + 4);
        }
        struct stat st {};
        if (kind == PathKind::DanglingLink) {
            EXPECT_TRUE(::lstat(out.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
            EXPECT_FALSE(Exists(dir.path() + "/nothing-" + Stem(kind, "out.wav")));
        }
        if (kind == PathKind::Fifo) {
            EXPECT_TRUE(::lstat(out.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
        }
    }
    // A regular file that is there is emptied and written anew.
    const std::string again = dir.path() + "/again.wav";
    WriteFile(again, std::string(1000, 'x'));
    ASSERT_TRUE(WriteWaveFile(again, 1, 48000, {1, 0}));
    EXPECT_EQ(FileSize(again), 46 + 2);
}

}  // namespace
}  // namespace calderix::test
