// The production database exports on a real ODBC driver: the SQLite ODBC
// driver on a temporary file, or psqlODBC on the PostgreSQL fixture's
// server (the same cases, built twice).

#include <cstring>
#include <filesystem>
#include <functional>

#include "awkward_paths.h"
#include "brennock.h"
#include "core/firmware_files.h"
#include "core/production_database.h"
#include "support/core_fixture.h"
#include "support/test_database.h"

// The PostgreSQL build runs the same cases under a name of their own.
#ifdef BRENNOCK_TEST_POSTGRES
#define DatabaseTest PostgresDatabaseTest
#endif

namespace brennock::test {
namespace {

// The length travels with the pointer, so bytes holding zeros are hashed whole. The stored text in
// these cases usually comes from here.
std::string Md5(const std::string& bytes)
{
    return ComputeMd5Hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Each case starts with two known dongles, SN1 of model M1 and SN2 of model M2, no firmware
// records and an empty save folder. The helpers wrap the C exports with std::string. The class
// name is itself a macro in the PostgreSQL build, so the cases there register under the other
// name.
class DatabaseTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        db = std::make_unique<TestDatabase>(folder);
        db->Exec("INSERT INTO BT_DONGLE VALUES ('SN1', 'M1')");
        db->Exec("INSERT INTO BT_DONGLE VALUES ('SN2', 'M2')");
        saveDir = folder.path() + "/save";
        std::filesystem::create_directories(saveDir);
    }
    // The reverse of SetUp: the database goes first, while the base fixture it was built on is
    // still up.
    void TearDown() override
    {
        db.reset();
        CoreTest::TearDown();
    }

    // Sources go under "in", apart from the save folder, so a downloaded file can't be mistaken
    // for the one uploaded. The name may hold subfolders.
    std::string File(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder.path() + "/in/" + name;
        Spit(path, bytes);
        return path;
    }
    // Through c_str() an argument can be empty but never null, and it ends at its first zero byte.
    int Upload(const std::string& type, const std::string& version, const std::string& path, const std::string& info,
               const std::string& md5)
    {
        return UploadFile(type.c_str(), version.c_str(), path.c_str(), info.c_str(), md5.c_str());
    }
    // Hands back what the export left in the caller's path buffer as well as its result. An empty
    // dir stands for saveDir.
    int Download(const char* sn, const char* version, std::string& out, const std::string& dir = {})
    {
        char path[256];
        // The fill has no terminating zero, so a buffer the export never touched reads back as
        // exactly 256 'x'. Many cases compare against that to show that no path was handed out.
        std::memset(path, 'x', sizeof path);
        const int r = DownloadFile(sn, version, (dir.empty() ? saveDir : dir).c_str(), path);
        // strnlen keeps the read inside the buffer when no zero was written.
        out = std::string(path, ::strnlen(path, sizeof path));
        return r;
    }
    // The messages the simulator has recorded, in index order, so that a case can compare the
    // whole list at once.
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
    // The clause is glued straight onto the table name, so it must begin with a space, as in "
    // WHERE Version = 'bigger'". The count comes back as text, hence the comparisons with "1" and
    // "0".
    std::string Count(const std::string& where = "")
    {
        return db->Column("SELECT COUNT(*) FROM DONGLE_Device_Info" + where).at(0);
    }

    // Held by pointer so that TearDown can destroy it before the base class cleans up.
    std::unique_ptr<TestDatabase> db;
    std::string saveDir;
};

// Type and version together identify a record: the second upload under the same pair leaves one
// row, with the name, info and MD5 text all replaced.
TEST_F(DatabaseTest, AnUploadInsertsThenReplacesItsRecord)
{
    const std::string first = File("dongle.bin", "first firmware");
    EXPECT_EQ(Upload("M1", "1.0", first, "第一版", Md5("first firmware")), 1);
    EXPECT_EQ(Count(), "1");
    // The explicit length of 11 is needed because the literal begins with a zero byte: four raw
    // bytes, a blank and six letters. Only the last part of the path is expected in FileName.
    const std::string second = File("other/dongle-v2.bin", std::string("\0\1\2\377 second", 11));
    EXPECT_EQ(Upload("M1", "1.0", second, "第二版", "md5-text-as-given"), 1);
    EXPECT_EQ(Count(), "1");
    EXPECT_EQ(db->Column("SELECT FileName FROM DONGLE_Device_Info"), std::vector<std::string>{"dongle-v2.bin"});
    EXPECT_EQ(db->Column("SELECT FileMD5 FROM DONGLE_Device_Info"), std::vector<std::string>{"md5-text-as-given"});
    EXPECT_EQ(db->Column("SELECT VersionInfo FROM DONGLE_Device_Info"), std::vector<std::string>{"第二版"});
    // A successful upload logs its file path and nothing else, so two uploads leave two lines.
    EXPECT_EQ(logLines(), (std::vector<std::string>{first, second}));

    // The stored MD5 text is never checked at upload: this record cannot be
    // downloaded.
    std::string out;
    EXPECT_EQ(Download("SN1", "1.0", out), 0);
    EXPECT_EQ(logLines().back(), "MD5校验失败！");
    // The MD5 check comes before the path is handed out, so the buffer still holds the fill.
    EXPECT_EQ(out, std::string(256, 'x'));
}

TEST_F(DatabaseTest, ADownloadWritesTheCheckedFileAndHandsBackItsPath)
{
    // Eleven bytes with a zero, a CR LF pair and 0xFF: a copy that stopped at the zero or
    // translated line ends would not compare equal.
    const std::string bytes = std::string("\0\1binary\r\n\377", 11);
    // On a POSIX system the backslashes are ordinary characters of one file name, yet the upload
    // treats them as separators too and stores "fw.bin".
    EXPECT_EQ(Upload("M1", "2.0", File("a\\b\\fw.bin", bytes), "", Md5(bytes)), 1);
    EXPECT_EQ(db->Column("SELECT FileName FROM DONGLE_Device_Info"), std::vector<std::string>{"fw.bin"});
    std::string out;
    EXPECT_EQ(Download("SN1", "2.0", out), 1);
    EXPECT_EQ(out, saveDir + "/fw.bin");
    EXPECT_EQ(Slurp(out), bytes);
    // A folder ending in "/" gives "//".
    EXPECT_EQ(Download("SN1", "2.0", out, saveDir + "/"), 1);
    EXPECT_EQ(out, saveDir + "//fw.bin");
}

// Zero bytes are a valid firmware: neither the empty file on upload nor the empty column on
// download may be taken for a failure.
TEST_F(DatabaseTest, AnEmptyFileIsStoredAndDownloaded)
{
    EXPECT_EQ(Upload("M1", "0", File("empty.bin", ""), "", Md5("")), 1);
    std::string out;
    EXPECT_EQ(Download("SN1", "0", out), 1);
    EXPECT_EQ(Slurp(out), "");
}

// Only the case of the stored text is forgiven. The version of each record names its variant:
// lower-case digits match, while a leading blank is not trimmed and fails just like the MD5 of
// other bytes.
TEST_F(DatabaseTest, TheMd5TextIsComparedInUpperCase)
{
    const std::string bytes = "payload";
    std::string lower = Md5(bytes);
    // The cast to unsigned char is required, since std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    db->InsertFirmware("M1", "lower", bytes, "f1.bin", "", lower.c_str());
    db->InsertFirmware("M1", "blank", bytes, "f2.bin", "", (" " + Md5(bytes)).c_str());
    db->InsertFirmware("M1", "wrong", bytes, "f3.bin", "", Md5("other").c_str());
    std::string out;
    EXPECT_EQ(Download("SN1", "lower", out), 1);
    EXPECT_EQ(Download("SN1", "blank", out), 0);
    EXPECT_EQ(Download("SN1", "wrong", out), 0);
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "MD5校验失败！"), 2);
    // A mismatch is found before anything is written, so no file appears under the record's name.
    EXPECT_FALSE(std::filesystem::exists(saveDir + "/f2.bin"));
}

// A record whose name or MD5 is NULL counts as a failed fetch, not as an empty text, and the
// caller's buffer stays untouched.
TEST_F(DatabaseTest, NullTextColumnsFailTheFetch)
{
    db->InsertFirmware("M1", "noname", "x", nullptr, "", Md5("x").c_str());
    db->InsertFirmware("M1", "nomd5", "x", "f.bin", "", nullptr);
    std::string out;
    EXPECT_EQ(Download("SN1", "noname", out), 0);
    EXPECT_EQ(logLines().at(0), "执行SQL失败");
    EXPECT_EQ(Download("SN1", "nomd5", out), 0);
    EXPECT_EQ(logLines().at(2), "执行SQL失败");
    EXPECT_EQ(out, std::string(256, 'x'));
}

// Two lookups can miss. SN9 has no model, so the call ends before it looks for firmware; SN1 has
// one, and then the version is what's not found.
TEST_F(DatabaseTest, AnUnknownSerialNumberOrVersionFails)
{
    std::string out;
    EXPECT_EQ(Download("SN9", "1.0", out), 0);
    // The second line is empty: a lookup that finds no row still logs its detail line, with
    // nothing in it.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"获取SN对应设备类型失败！", ""}));
    EXPECT_EQ(Download("SN1", "9.9", out), 0);
    EXPECT_EQ(logLines().back(), "查询数据失败");
}

// The path is put into the caller's buffer before the file is written, so a path in the buffer
// does not mean success: the return value decides.
TEST_F(DatabaseTest, AMissingSaveFolderFailsTheWriteButTheCallerHasThePath)
{
    db->InsertFirmware("M1", "1", "x", "f.bin", "", Md5("x").c_str());
    std::string out;
    EXPECT_EQ(Download("SN1", "1", out, folder.path() + "/missing"), 0);
    EXPECT_EQ(out, folder.path() + "/missing/f.bin");
    EXPECT_EQ(Notices(), std::vector<std::string>{"无法打开文件进行写入。"});
    EXPECT_EQ(logLines().back(), "下载固件文件失败");
}

TEST_F(DatabaseTest, AFailedWriteLeavesTheOldFile)
{
    db->InsertFirmware("M1", "1", "new", "f.bin", "", Md5("new").c_str());
    Spit(saveDir + "/f.bin", "old");
    // A folder where the temporary file would go cannot be written: a file
    // named as the folder makes the path unusable.
    std::string out;
    // The target becomes "f.bin/f.bin" below the save folder. Its parent is a regular file, so
    // nothing can be created there, and that file must keep its content.
    EXPECT_EQ(Download("SN1", "1", out, saveDir + "/f.bin"), 0);
    EXPECT_EQ(Slurp(saveDir + "/f.bin"), "old");
}

// FileName comes from a table, so it must be one plain name before it is joined to the save
// folder. The cases cover a step upwards, a subfolder, the two special folder names and a
// backslash, which is refused even where the system allows it in names.
TEST_F(DatabaseTest, ANameFromTheDatabaseThatLeavesTheFolderIsRefused)
{
    for (const char* name : {"../evil.bin", "sub/evil.bin", "..", ".", "a\\b"}) {
        SCOPED_TRACE(name);
        // The cases share one type and version, so the row of the previous case has to go first.
        db->Exec("DELETE FROM DONGLE_Device_Info");
        db->InsertFirmware("M1", "1", "x", name, "", Md5("x").c_str());
        std::string out;
        EXPECT_EQ(Download("SN1", "1", out), 0);
        EXPECT_EQ(logLines().back(), "文件名无效");
        EXPECT_EQ(out, std::string(256, 'x'));
    }
    // This is where "../evil.bin" would land from the save folder, which lies directly below this
    // one.
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/evil.bin"));
}

// The 60-letter folder, a slash and the 204-letter name already make 265 characters, so the path
// can't fit in 256 bytes whatever the length of the temporary folder. The call refuses it and
// leaves the buffer alone.
TEST_F(DatabaseTest, OverlongNamesAndPathsAreRefusedNotCut)
{
    db->InsertFirmware("M1", "2", "x", (std::string(200, 'p') + ".bin").c_str(), "", Md5("x").c_str());
    std::string out;
    EXPECT_EQ(Download("SN1", "2", out, saveDir + "/" + std::string(60, 'd')), 0);
    EXPECT_EQ(logLines().back(), "保存路径过长");
    EXPECT_EQ(out, std::string(256, 'x'));
}

// Names up to the longest a 256-byte path buffer holds are written: the
// temporary file of the download has a short name of its own.
TEST_F(DatabaseTest, TheLongestNamesThatFitAreDownloaded)
{
    // A relative save folder of one letter leaves the most room for the name. The working
    // directory belongs to the whole process, so it is kept here and restored at the end.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    std::filesystem::create_directory("s");
    // With 253 the path is "s/" plus 253 characters, 255 in all, and its terminating zero fills
    // the last of the 256 bytes.
    for (const std::size_t length : {248u, 249u, 253u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'f') + ".bin";
        const std::string version = std::to_string(length);
        db->InsertFirmware("M1", version, "long", name.c_str(), "", Md5("long").c_str());
        std::string out;
        EXPECT_EQ(Download("SN1", version.c_str(), out, "s"), 1);
        EXPECT_EQ(out, "s/" + name);
        EXPECT_EQ(Slurp(folder.path() + "/s/" + name), "long");
        EXPECT_EQ(Notices(), std::vector<std::string>{});
    }
    // Exactly the three downloads are in the folder, so no temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("s"), {}), 3);
    std::filesystem::current_path(cwd);
}

// A firmware path that is a FIFO is refused at once, as a file that cannot
// be opened, before any connection.
TEST_F(DatabaseTest, AnUploadOfAFifoIsRefusedWithoutWaiting)
{
    const std::string fifo = folder.path() + "/firmware.fifo";
    tessara::test::make_path(tessara::test::PathKind::Fifo, fifo);
    // No export result checked here is -1, so a call that never finished can't pass for one that
    // returned 0.
    int result = -1;
    // Opening a FIFO for reading normally blocks until a writer appears. The call therefore runs
    // under a time bound, so that a regression shows as a failure and not as a hanging test run.
    EXPECT_TRUE(tessara::test::returns_within(tessara::test::kCallBound, {fifo},
                                              [&] { result = Upload("M1", "1", fifo, "", Md5("")); }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Notices(), std::vector<std::string>{"无法打开文件"});
    EXPECT_EQ(logLines(), (std::vector<std::string>{fifo, "获取固件数据失败!"}));
    EXPECT_EQ(Count(), "0");
}

// The info text is 200000 characters long. Its length alone must not make the fetch fail, since
// the download itself needs only the name, the bytes and the MD5.
TEST_F(DatabaseTest, ALongVersionInfoIsCutAndTheDownloadGoesOn)
{
    const std::string info(200000, 'i');
    db->InsertFirmware("M1", "1", "x", "f.bin", info, Md5("x").c_str());
    std::string out;
    EXPECT_EQ(Download("SN1", "1", out), 1);
}

// The limit is inclusive: a file of exactly 52428800 bytes passes, and one more byte is refused
// before a record is made.
TEST_F(DatabaseTest, FilesUpTo52428800BytesGoBothWays)
{
    std::string big(kMaxFirmwareBytes, '\0');
    // Marks the start of each 4096-byte block with its number modulo 256: block 1 gets 1, block
    // 255 gets 0xFF, block 256 gets 0 again. Blocks that were swapped or lost in chunked transfer
    // then show up in the comparison.
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i / 4096);
    EXPECT_EQ(Upload("M1", "big", File("big.bin", big), "", Md5(big)), 1);
    std::string out;
    EXPECT_EQ(Download("SN1", "big", out), 1);
    EXPECT_EQ(SizeOf(out), static_cast<long long>(kMaxFirmwareBytes));
    // EXPECT_TRUE on the comparison, since EXPECT_EQ would print both 50 MiB strings on a
    // mismatch.
    EXPECT_TRUE(Slurp(out) == big);
    big.push_back('!');
    EXPECT_EQ(Upload("M1", "bigger", File("bigger.bin", big), "", Md5(big)), 0);
    EXPECT_EQ(logLines().back(), "获取固件数据失败!");
    EXPECT_EQ(Notices(), std::vector<std::string>{"文件大于52428800字节，无法上传"});
    EXPECT_EQ(Count(" WHERE Version = 'bigger'"), "0");
}

TEST_F(DatabaseTest, AMissingUploadFileIsReportedWithoutConnecting)
{
    ::setenv("BRENNOCK_ConnectionString", "DRIVER=/nonexistent.so", 1);
    // The connection string now names a driver that doesn't exist, so an attempt to connect would
    // log its own failure. The exact log below shows that the file is read first.
    EXPECT_EQ(Upload("M1", "1", folder.path() + "/none.bin", "", ""), 0);
    EXPECT_EQ(Notices(), std::vector<std::string>{"无法打开文件"});
    EXPECT_EQ(logLines(), (std::vector<std::string>{folder.path() + "/none.bin", "获取固件数据失败!"}));
}

// Values reach the statements as bound parameters, so quotes and SQL inside them stay plain data
// on upload, download, query and delete alike.
TEST_F(DatabaseTest, ValuesHoldingQuotesAreStoredAndReadBackUnchanged)
{
    const std::string type = "O'Brien \"M\"";
    // Pasted into a statement, this text would end the literal and drop the table.
    const std::string version = "1'; DROP TABLE DONGLE_Device_Info; --";
    // Exec takes raw SQL, so here the single quotes must be doubled: 'SN''3' stores SN'3.
    db->Exec("INSERT INTO BT_DONGLE VALUES ('SN''3', 'O''Brien \"M\"')");
    EXPECT_EQ(Upload(type, version, File("q.bin", "q"), "it's \"quoted\"", Md5("q")), 1);
    EXPECT_EQ(db->Column("SELECT Version FROM DONGLE_Device_Info"), std::vector<std::string>{version});
    std::string out;
    EXPECT_EQ(Download("SN'3", version.c_str(), out), 1);
    char v[256] = {}, info[256] = {}, md5[256] = {}, model[256] = {};
    // The arrays of output buffers end with a null entry, which tells the export how many rows it
    // may fill.
    char* vs[] = {v, nullptr};
    char* infos[] = {info, nullptr};
    char* md5s[] = {md5, nullptr};
    int count = -1;
    EXPECT_EQ(QueryFileBySN("SN'3", vs, infos, md5s, model, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(v, version.c_str());
    EXPECT_STREQ(info, "it's \"quoted\"");
    EXPECT_STREQ(model, type.c_str());
    EXPECT_EQ(DeleteRecord(type.c_str(), version.c_str()), 1);
    EXPECT_EQ(Count(), "0");
}

// The arrays limit what is filled: with three stored versions and two buffers before the null, the
// count is 2.
TEST_F(DatabaseTest, QueryListsTheVersionsOfTheModel)
{
    for (const char* v : {"1.0", "2.0", "3.0"}) db->InsertFirmware("M1", v, "x", "f.bin", "版本说明", "MD5");
    char b[6][256] = {};
    char* versions[] = {b[0], b[1], nullptr};
    char* infos[] = {b[2], b[3], nullptr};
    char* md5s[] = {b[4], b[5], nullptr};
    char model[256] = {};
    int count = -1;
    EXPECT_EQ(QueryFileBySN("SN1", versions, infos, md5s, model, &count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(infos[0], "版本说明");
    // All three rows share the same info and MD5, so these checks hold whatever order the database
    // returns them in.
    EXPECT_STREQ(md5s[1], "MD5");
    EXPECT_STREQ(model, "M1");
    // Count mode.
    EXPECT_EQ(QueryFileBySN("SN1", versions, infos, nullptr, nullptr, &count), 1);
    EXPECT_EQ(count, 3);
    // A null first entry.
    char* none[] = {nullptr};
    EXPECT_EQ(QueryFileBySN("SN1", none, infos, md5s, nullptr, &count), 1);
    EXPECT_EQ(count, 0);
    // No versions: 0 rows, the model still given.
    std::memset(model, 0, sizeof model);
    EXPECT_EQ(QueryFileBySN("SN2", versions, infos, md5s, model, &count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(model, "M2");
    // A null count is never written through.
    EXPECT_EQ(QueryFileBySN("SN1", nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    // An unknown serial number: the count untouched.
    count = 77;
    EXPECT_EQ(QueryFileBySN("SN9", versions, infos, md5s, nullptr, &count), 0);
    EXPECT_EQ(count, 77);
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"获取SN对应设备类型失败！", ""}));
}

// Deleting nothing is a failure. The log holds only the lines of the second call, so the
// successful delete wrote none.
TEST_F(DatabaseTest, DeleteNeedsARow)
{
    db->InsertFirmware("M1", "1", "x", "f.bin", "", "m");
    EXPECT_EQ(DeleteRecord("M1", "1"), 1);
    EXPECT_EQ(Count(), "0");
    EXPECT_EQ(DeleteRecord("M1", "1"), 0);
    EXPECT_EQ(logLines(), (std::vector<std::string>{"查询数据失败!", ""}));
}

// An entry is joined to the stored history with "->". When the stored text is already longer than
// 128 bytes, everything up to and including its first "->" is dropped before the new entry is
// added.
TEST_F(DatabaseTest, TheUpdateHistoryGrowsAndLosesItsOldestEntryPast128Bytes)
{
    const auto history = [this] {
        return db->Column("SELECT UpdateRecord FROM DONGLE_User_Info WHERE DeviceSN = 'D1'");
    };
    EXPECT_EQ(UploadUserInfo("D1", "用户甲", "A"), 1);
    EXPECT_EQ(history(), std::vector<std::string>{"A"});
    EXPECT_EQ(UploadUserInfo("D1", "用户乙", "B"), 1);
    EXPECT_EQ(history(), std::vector<std::string>{"A->B"});
    EXPECT_EQ(db->Column("SELECT UserInfo FROM DONGLE_User_Info"), std::vector<std::string>{"用户乙"});
    // A null record counts as an empty entry, so only the separator is added.
    EXPECT_EQ(UploadUserInfo("D1", "u", nullptr), 1);
    EXPECT_EQ(history(), std::vector<std::string>{"A->B->"});

    // 60 + 2 + 66 is exactly 128 bytes. The length is tested before the new entry is added, so
    // nothing is dropped and the result grows to 131.
    const std::string at128 = std::string(60, 'a') + "->" + std::string(66, 'b');
    ASSERT_EQ(at128.size(), 128u);
    db->Exec("UPDATE DONGLE_User_Info SET UpdateRecord = '" + at128 + "'");
    EXPECT_EQ(UploadUserInfo("D1", "u", "C"), 1);
    EXPECT_EQ(history(), std::vector<std::string>{at128 + "->C"});

    // One byte more makes 129: the 60 'a' and their separator go, and the 67 'b' stay.
    db->Exec("UPDATE DONGLE_User_Info SET UpdateRecord = '" + at128 + "b'");
    EXPECT_EQ(UploadUserInfo("D1", "u", "D"), 1);
    EXPECT_EQ(history(), std::vector<std::string>{std::string(67, 'b') + "->D"});

    // Over the limit but without a "->" there is no oldest entry to cut off, so the text is kept
    // whole and still grows.
    const std::string plain(129, 'p');
    db->Exec("UPDATE DONGLE_User_Info SET UpdateRecord = '" + plain + "'");
    EXPECT_EQ(UploadUserInfo("D1", "u", "E"), 1);
    EXPECT_EQ(history(), std::vector<std::string>{plain + "->E"});

    // The row exists, so its NULL or empty history still gets a separator, unlike the first entry
    // of a new dongle.
    for (const char* stored : {"NULL", "''"}) {
        db->Exec(std::string("UPDATE DONGLE_User_Info SET UpdateRecord = ") + stored);
        EXPECT_EQ(UploadUserInfo("D1", "u", "C"), 1);
        EXPECT_EQ(history(), std::vector<std::string>{"->C"}) << stored;
    }
    // A long history is read whole.
    const std::string longHistory = std::string(10000, 'h');
    db->Exec("UPDATE DONGLE_User_Info SET UpdateRecord = '" + longHistory + "'");
    EXPECT_EQ(UploadUserInfo("D1", "u", "F"), 1);
    EXPECT_EQ(history(), std::vector<std::string>{longHistory + "->F"});
    // A new dongle without an entry stores the empty text.
    EXPECT_EQ(UploadUserInfo("D2", "u", nullptr), 1);
    EXPECT_EQ(db->Column("SELECT UpdateRecord FROM DONGLE_User_Info WHERE DeviceSN = 'D2'"),
              std::vector<std::string>{""});
    EXPECT_FALSE(std::filesystem::exists(logPath()));
}

// A refused login is an ordinary answer, not an error: neither the result nor the credentials
// leave a trace, and the log file isn't even created.
TEST_F(DatabaseTest, CheckUserInfoAsksTheDatabaseAndLogsNothing)
{
    db->Exec("INSERT INTO DONGLE_Password VALUES ('operator', 's3cr3t-Pass', 1)");
    EXPECT_EQ(CheckUserInfo("operator", "s3cr3t-Pass"), 1);
    EXPECT_EQ(CheckUserInfo("operator", "wrong"), 0);
    EXPECT_EQ(CheckUserInfo("nobody", "s3cr3t-Pass"), 0);
    EXPECT_FALSE(std::filesystem::exists(logPath()));
}

TEST_F(DatabaseTest, AFailedConnectionLogsTheDriversMessageButNeverTheString)
{
    const std::string secret = "PWD=never-in-the-log-42";
    ::setenv("BRENNOCK_ConnectionString", (db->connectionString() + ";UID=nobody;" + secret).c_str(), 1);
    // SQLite has no user accounts that could refuse the login, so there the connection is made to
    // fail by a driver that doesn't exist.
    if (!db->postgres()) {
        ::setenv("BRENNOCK_ConnectionString", ("DRIVER=/nonexistent/driver.so;" + secret).c_str(), 1);
    }
    EXPECT_EQ(CheckUserInfo("operator", "x"), 0);
    const std::vector<std::string> lines = logLines();
    // Stops the case here when lines are missing, because the checks below index the first two.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "数据库连接失败!");
    EXPECT_FALSE(lines[1].empty());
    EXPECT_EQ(Slurp(logPath()).find("never-in-the-log"), std::string::npos);
}

// Every text argument of every database export, given bytes that are no
// UTF-8 text (GBK here) while the other arguments would make the call
// succeed: 0, the one line "参数无效!", and the tables and the save folder
// as they were.
TEST_F(DatabaseTest, ATextThatIsNotUtf8IsRefusedAndNothingIsWritten)
{
    const std::string bad = "\xB0\xE6\xB1\xBE";  // "版本" in GBK
    const std::string bytes = "firmware";
    db->InsertFirmware("M1", "1.0", bytes, "fw.bin", "说明", Md5(bytes).c_str());
    db->Exec("INSERT INTO DONGLE_User_Info VALUES ('D1', 'u', 'A')");
    db->Exec("INSERT INTO DONGLE_Password VALUES ('operator', 'pass', 1)");
    const std::string file = File("fw.bin", bytes);
    // The file really exists under the unreadable name, and so does the folder below, so a refusal
    // can only come from the text and not from a missing path.
    const std::string badFile = File(bad + ".bin", bytes);
    const std::string badDir = folder.path() + "/" + bad;
    std::filesystem::create_directories(badDir);
    // One text per row, in a fixed order, so that the state before and after a call can be
    // compared as a whole.
    const auto tables = [this] {
        std::vector<std::string> all;
        for (const char* query :
             {"SELECT DeviceType || '|' || Version || '|' || FileName || '|' || VersionInfo || '|' || FileMD5 "
              "FROM DONGLE_Device_Info ORDER BY Version",
              "SELECT DeviceSN || '|' || UserInfo || '|' || UpdateRecord FROM DONGLE_User_Info ORDER BY DeviceSN",
              "SELECT SN || '|' || MODEL FROM BT_DONGLE ORDER BY SN"}) {
            const std::vector<std::string> rows = db->Column(query);
            all.insert(all.end(), rows.begin(), rows.end());
        }
        return all;
    };
    const std::string md5 = Md5(bytes);
    // The calls capture the locals of this test by reference, so they must run before it ends.
    struct Case {
        const char* what;
        std::function<int()> call;
    };
    char out[256];
    // Unlike Download, this compares all 256 bytes, so even a single zero written into the buffer
    // would be noticed.
    const auto download = [&](const std::string& sn, const std::string& version, const std::string& dir) {
        std::memset(out, 'x', sizeof out);
        const int r = DownloadFile(sn.c_str(), version.c_str(), dir.c_str(), out);
        EXPECT_EQ(std::string(out, sizeof out), std::string(256, 'x'));
        return r;
    };
    const Case cases[] = {
        {"UploadFile pCharDeviceType", [&] { return Upload(bad, "2.0", file, "i", md5); }},
        {"UploadFile pCharVersion", [&] { return Upload("M1", bad, file, "i", md5); }},
        {"UploadFile pCharFilePath", [&] { return Upload("M1", "2.0", badFile, "i", md5); }},
        {"UploadFile pCharVersionInfo", [&] { return Upload("M1", "1.0", file, bad, md5); }},
        {"UploadFile pFileMD5", [&] { return Upload("M1", "1.0", file, "i", bad); }},
        {"DownloadFile pCharSN", [&] { return download(bad, "1.0", saveDir); }},
        {"DownloadFile pCharVersion", [&] { return download("SN1", bad, saveDir); }},
        {"DownloadFile pCharSaveDir", [&] { return download("SN1", "1.0", badDir); }},
        {"DeleteRecord pCharDeviceType", [&] { return DeleteRecord(bad.c_str(), "1.0"); }},
        {"DeleteRecord pCharVersion", [&] { return DeleteRecord("M1", bad.c_str()); }},
        {"QueryFileBySN pCharSN",
         [&] {
             // Both outputs hold marker values, which shows that a refused call writes to neither.
             int count = 77;
             char model[256] = "untouched";
             const int r = QueryFileBySN(bad.c_str(), nullptr, nullptr, nullptr, model, &count);
             EXPECT_EQ(count, 77);
             EXPECT_STREQ(model, "untouched");
             return r;
         }},
        {"UploadUserInfo pCharDeviceSN", [&] { return UploadUserInfo(bad.c_str(), "u2", "B"); }},
        {"UploadUserInfo pCharUserInfo", [&] { return UploadUserInfo("D1", bad.c_str(), "B"); }},
        {"UploadUserInfo pCharRecord", [&] { return UploadUserInfo("D1", "u2", bad.c_str()); }},
        {"CheckUserInfo pCharUserName", [&] { return CheckUserInfo(bad.c_str(), "pass"); }},
        {"CheckUserInfo pCharPassword", [&] { return CheckUserInfo("operator", bad.c_str()); }},
    };
    const std::vector<std::string> before = tables();
    // One firmware record, one user and two dongles. An empty snapshot would make the comparisons
    // below prove nothing.
    ASSERT_EQ(before.size(), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must log exactly one line, so the log of the one before is removed.
        std::filesystem::remove(logPath());
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(logLines(), std::vector<std::string>{"参数无效!"});
        EXPECT_EQ(Notices(), std::vector<std::string>{});
        EXPECT_EQ(tables(), before);
        EXPECT_TRUE(std::filesystem::is_empty(saveDir));
        EXPECT_TRUE(std::filesystem::is_empty(badDir));
    }
    // The same calls with readable texts go through.
    EXPECT_EQ(CheckUserInfo("operator", "pass"), 1);
    std::string path;
    EXPECT_EQ(Download("SN1", "1.0", path), 1);
    EXPECT_EQ(Slurp(path), bytes);
}

// A table name can't be bound as a parameter and has to be part of the statement text, so it is
// checked as an identifier before use. Both dongles are still there afterwards.
TEST_F(DatabaseTest, ASerialNumberTableThatIsNoNameFailsTheCall)
{
    ::setenv("BRENNOCK_SnTable", "BT_DONGLE; DROP TABLE BT_DONGLE", 1);
    std::string out;
    EXPECT_EQ(Download("SN1", "1", out), 0);
    EXPECT_EQ(logLines(), std::vector<std::string>{"序列号表名无效"});
    EXPECT_EQ(db->Column("SELECT COUNT(*) FROM BT_DONGLE").at(0), "2");
}

}  // namespace
}  // namespace brennock::test
