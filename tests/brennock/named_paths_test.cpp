// Every file the library opens by a name it is given, over names that are no
// plain file: a folder, a FIFO, a device node, a link to nothing, a link
// loop, beside a regular file and one with a name of 255 bytes.  Each call
// returns at once (bounded) with that reader's own failure; only the regular
// files are read or written.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "awkward_paths.h"
#include "core/dongle_log.h"
#include "core/firmware_files.h"
#include "core/qualcomm_discovery.h"
#include "core/settings.h"
#include "support/core_fixture.h"

namespace brennock::test {
namespace {

using tessara::test::awkward_paths;
using tessara::test::AwkwardPath;
using tessara::test::is_readable_file;
using tessara::test::kAllPathKinds;
using tessara::test::kCallBound;
using tessara::test::kind_name;
using tessara::test::make_path;
using tessara::test::PathKind;
using tessara::test::returns_within;

// The file type of `path` itself (links not followed).
mode_t TypeOf(const std::string& path)
{
    struct stat st {};
    // 0 is none of the S_IF types, so a path with no entry differs from every real one.
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Calls the library's readers and writers directly in this process. The notices gather across
// calls, so a test that goes through several kinds of path has to clear them before each.
class NamedPathTest : public CoreTest {
protected:
    std::vector<std::string> Notices() const
    {
        std::vector<std::string> notices;
        for (int i = 0; i < BkSim_NoticeCount(); ++i) {
            char text[256];
            BkSim_NoticeAt(i, text, sizeof text);
            notices.push_back(text);
        }
        return notices;
    }
    // Makes the folder with its parents, so a name such as "targets/x" works, and accepts one that
    // already exists: a loop may ask for the same folder again.
    std::string Folder(const std::string& name)
    {
        const std::string path = folder.path() + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }
};

TEST_F(NamedPathTest, AFirmwareFileToUploadIsReadOnlyWhenItIsARegularFile)
{
    for (const AwkwardPath& p : awkward_paths(Folder("in"), "firmware", ".bin")) {
        SCOPED_TRACE(p.what);
        BkSim_ClearNotices();
        std::vector<unsigned char> bytes;
        bool read = false;
        // The bound matters most for the FIFO: a plain open for reading waits there until a writer
        // comes, which would hang the test instead of failing it.
        EXPECT_TRUE(returns_within(kCallBound, {p.path}, [&] { read = ReadFirmwareFile(p.path, bytes); }));
        if (is_readable_file(p.kind)) {
            EXPECT_TRUE(read);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "firmware");
            EXPECT_EQ(Notices(), std::vector<std::string>{});
        } else {
            EXPECT_FALSE(read);
            // Whatever the path is instead of a regular file, the caller gets the same notice.
            EXPECT_EQ(Notices(), std::vector<std::string>{"无法打开文件"});
        }
    }
}

TEST_F(NamedPathTest, ADownloadReplacesOnlyARegularFileOrNothing)
{
    const std::string save = Folder("save");
    for (const PathKind kind : kAllPathKinds) {
        SCOPED_TRACE(kind_name(kind));
        BkSim_ClearNotices();
        // 255 bytes is the usual limit for one name on Linux, so a temporary name made by
        // lengthening the target's would fail here.
        const std::string target =
            save + "/" + (kind == PathKind::LongName ? std::string(255, 'n') : std::string("target.bin"));
        std::error_code ec;
        std::filesystem::remove(target, ec);
        // The clean-up at the end of the loop removes the target alone, so the second link of a
        // loop is taken away here. The error code lets a missing file pass.
        std::filesystem::remove(target + ".loop", ec);
        make_path(kind, target, "old");
        // Taken without following links, so a link that was turned into a file would show as a
        // change.
        const mode_t before = TypeOf(target);
        const std::string bytes = "new firmware";
        bool written = false;
        EXPECT_TRUE(returns_within(kCallBound, {target}, [&] {
            written = WriteFirmwareFile(target, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        }));
        // A link to nothing is replaced by the file; nothing else that is no
        // regular file is ever replaced.
        const bool replaceable = is_readable_file(kind) || kind == PathKind::DanglingLink;
        EXPECT_EQ(written, replaceable);
        if (replaceable) {
            // For the link to nothing this proves that the link itself is gone: a remaining one
            // would show as S_IFLNK.
            EXPECT_EQ(TypeOf(target), S_IFREG);
            EXPECT_EQ(Slurp(target), bytes);
            EXPECT_EQ(Notices(), std::vector<std::string>{});
        } else {
            EXPECT_EQ(TypeOf(target), before);
            EXPECT_EQ(Notices(), std::vector<std::string>{"无法打开文件进行写入。"});
        }
        // Temporary files begin with ".Brennock-"; none may stay behind, whether the write
        // succeeded or was refused.
        for (const auto& entry : std::filesystem::directory_iterator(save)) {
            EXPECT_EQ(entry.path().filename().string().rfind(".Brennock-", 0), std::string::npos) << entry.path();
        }
        std::filesystem::remove_all(target);
    }
}

TEST_F(NamedPathTest, ASettingsFileIsReadOnlyWhenItIsARegularFile)
{
    for (const AwkwardPath& p : awkward_paths(Folder("ini"), "[Brennock]\nKey=value\n", ".ini")) {
        SCOPED_TRACE(p.what);
        std::string value;
        EXPECT_TRUE(returns_within(kCallBound, {p.path},
                                   [&] { value = ReadIniValue(p.path, kSettingsSection, "Key", "fallback"); }));
        // The fallback is the only sign of a file that was not read, as the reader returns a value
        // and no status.
        EXPECT_EQ(value, is_readable_file(p.kind) ? "value" : "fallback");
    }
}

TEST_F(NamedPathTest, ADongleLogThatIsNoRegularFileLosesTheLineWithoutWaiting)
{
    for (const PathKind kind : kAllPathKinds) {
        SCOPED_TRACE(kind_name(kind));
        // The long name is the module folder's here: Dongle.log has its own.
        const std::string module = Folder(kind == PathKind::LongName ? std::string(255, 'm') : kind_name(kind));
        const std::string log = module + "/" + kDongleLogName;
        // For the long name the folder already carries the 255 bytes, so the log inside is an
        // ordinary file.
        make_path(kind == PathKind::LongName ? PathKind::Regular : kind, log, "");
        const mode_t before = TypeOf(log);
        // -1 is neither of the two results, so a call that never finished cannot pass for one that
        // lost its line.
        int written = -1;
        EXPECT_TRUE(returns_within(kCallBound, {log},
                                   [&] { written = AppendDongleLogLine(module, StampStyle::Colon, "一行"); }));
        if (is_readable_file(kind)) {
            EXPECT_EQ(written, 1);
            EXPECT_EQ(LogLines(Slurp(log)), std::vector<std::string>{"一行"});
        } else if (kind == PathKind::DanglingLink) {
            // The log is made where the link leads, as for any missing log.
            EXPECT_EQ(written, 1);
            // Opening the log follows the link and creates the file it names, whereas a download
            // puts its file in place of the link.
            EXPECT_EQ(LogLines(Slurp(log + ".missing")), std::vector<std::string>{"一行"});
        } else {
            EXPECT_EQ(written, 0);
            EXPECT_EQ(TypeOf(log), before);
        }
    }
}

TEST_F(NamedPathTest, TheConfigurationCopyTakesOnlyARegularFileAndReplacesOnlyOne)
{
    const std::string source = Folder("module") + "/518x.sdb";
    // The good source for the second half, where the targets are the awkward ones.
    Spit(source, "configuration");
    for (const AwkwardPath& p : awkward_paths(Folder("sources"), "configuration", ".sdb")) {
        SCOPED_TRACE(std::string("source: ") + p.what);
        const std::string target = Folder("copy") + "/518x.sdb";
        // Removed before each source, so that a target found afterwards comes from this round's
        // copy.
        std::filesystem::remove(target);
        bool copied = false;
        EXPECT_TRUE(returns_within(kCallBound, {p.path}, [&] { copied = CopySdbFile(p.path, target); }));
        EXPECT_EQ(copied, is_readable_file(p.kind));
        // A refused source must not leave a target behind, not even an empty one.
        EXPECT_EQ(std::filesystem::exists(target), copied);
    }
    for (const PathKind kind : kAllPathKinds) {
        SCOPED_TRACE(std::string("target: ") + kind_name(kind));
        // A folder for each kind keeps leftovers such as a loop's second link apart, so this loop
        // needs no clean-up between kinds.
        const std::string folderOfCopy = Folder(std::string("targets/") + kind_name(kind));
        const std::string target =
            folderOfCopy + "/" + (kind == PathKind::LongName ? std::string(255, 's') : std::string("518x.sdb"));
        make_path(kind, target, "old");
        const mode_t before = TypeOf(target);
        bool copied = false;
        EXPECT_TRUE(returns_within(kCallBound, {target}, [&] { copied = CopySdbFile(source, target); }));
        // A link to nothing: the copy is made where it leads.
        EXPECT_EQ(copied, is_readable_file(kind) || kind == PathKind::DanglingLink);
        if (kind == PathKind::DanglingLink) {
            // make_path lets the link point to its own name plus ".missing", so that is where the
            // copy has to be.
            EXPECT_EQ(Slurp(target + ".missing"), "configuration");
        } else if (copied) {
            EXPECT_EQ(Slurp(target), "configuration");
        } else {
            EXPECT_EQ(TypeOf(target), before);
        }
    }
}

}  // namespace
}  // namespace brennock::test
