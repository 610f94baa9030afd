// The private-profile configuration file layer.

#include "core/ini_file.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/test_files.h"

namespace calderix::test {
namespace {

// Pins down how IniFile looks up, parses and rewrites profile entries, using real files in a
// temporary directory. Tests put exact bytes in place with WriteFile, act through ReadString,
// ReadDouble or WriteString, then compare the returned value or the whole file, so a changed line
// end or a moved line is noticed. The fixture supplies only the directory and a path in it; no
// file is at that path until a test makes one.
class IniFileTest : public ::testing::Test {
protected:
    std::string path() const { return dir.path() + "/Tool_Cfg.ini"; }
    TempDir dir;
};

TEST_F(IniFileTest, ReadsGiveTheFallbackForAMissingFileSectionOrKey)
{
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString("Calderix", "LogStatus", "OFF"), "OFF");
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(Exists(path()));
    WriteFile(path(), "[Other]\nLogStatus=ON\n[Calderix]\nLogId=666\n");
    // LogStatus does exist, but under [Other]; a search that ignored section bounds would return
    // ON here.
    EXPECT_EQ(ini.ReadString("Calderix", "LogStatus", "OFF"), "OFF");
    EXPECT_EQ(ini.ReadString("Missing", "LogId", "0"), "0");
}

TEST_F(IniFileTest, NamesMatchWithoutCaseAndBothLineEndsRead)
{
    for (const std::string eol : {"\r\n", "\n"}) {
        // The blanks around the key and the value are part of the check: "  logsync =  1 " must
        // read as "1". The last line has no line end, so the final entry must be found without
        // one.
        WriteFile(path(), "[LOGSETTING]" + eol + "  logsync =  1 " + eol + "[calderix]" + eol + "LogStatus=\"ON\"" +
                              eol + "PlayFrameSize=0.25");
        IniFile ini(path());
        EXPECT_EQ(ini.ReadString("LogSetting", "LogSync", "0"), "1");
        EXPECT_EQ(ini.ReadString("Calderix", "LOGSTATUS", "OFF"), "ON");  // quotes removed
        EXPECT_EQ(ini.ReadString("Calderix", "PlayFrameSize", "0.5"), "0.25");
    }
}

TEST_F(IniFileTest, TheFirstOfTwoEqualKeysIsReadAndValuesAreCutTo255Bytes)
{
    WriteFile(path(), "[S]\nK=first\nK=second\nLong=" + std::string(300, 'v') + "\n");
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString("S", "K", ""), "first");
    EXPECT_EQ(ini.ReadString("S", "Long", ""), std::string(255, 'v'));
}

TEST_F(IniFileTest, AWriteKeepsEveryOtherLineItsOrderAndItsLineEnd)
{
    const std::string before = "; comment\r\n"
                               "[A]\r\n"
                               "x=1\r\n"
                               "Key=old\r\n"
                               "y = 2\n"  // a line end of its own stays as it is
                               "\r\n"
                               "[B]\r\n"
                               "Key=other section\r\n";
    WriteFile(path(), before);
    IniFile ini(path());
    // Section and key match without case. The header stays [A], but the key line is rewritten in
    // the caller's spelling, so Key=old becomes KEY=new. The Key under [B] must not change.
    ASSERT_TRUE(ini.WriteString("a", "KEY", "new"));
    // The new line goes after "y = 2" and before the blank line, so the gap ahead of [B] survives.
    // It ends in CRLF like the rest of the file, although the line just above it ends in LF.
    ASSERT_TRUE(ini.WriteString("A", "z", "3"));  // after the last line of the section
    ASSERT_TRUE(ini.WriteString("C", "k", "v"));  // a new section at the end
    EXPECT_EQ(ReadFile(path()), "; comment\r\n"
                                "[A]\r\n"
                                "x=1\r\n"
                                "KEY=new\r\n"
                                "y = 2\n"
                                "z=3\r\n"
                                "\r\n"
                                "[B]\r\n"
                                "Key=other section\r\n"
                                "[C]\r\n"
                                "k=v\r\n");
}

TEST_F(IniFileTest, WritesCreateTheFileAndKeepItsLineEndStyle)
{
    IniFile ini(path());
    ASSERT_TRUE(ini.WriteString("Calderix", "LogId", "666"));
    EXPECT_EQ(ReadFile(path()), "[Calderix]\r\nLogId=666\r\n");

    // The file is replaced behind an IniFile that has already written to it, so the next write
    // must start from what is on disk now. The unfinished last line must also get its LF first, or
    // the new key would run on as "LogId=1LogStatus=OFF".
    WriteFile(path(), "[Calderix]\nLogId=1");  // LF, no line end at the end
    ASSERT_TRUE(ini.WriteString("Calderix", "LogStatus", "OFF"));
    ASSERT_TRUE(ini.WriteString("LogSetting", "LogSync", "0"));
    EXPECT_EQ(ReadFile(path()), "[Calderix]\nLogId=1\nLogStatus=OFF\n[LogSetting]\nLogSync=0\n");
}

TEST_F(IniFileTest, AWriteThatCannotHappenLeavesTheFileAsItWas)
{
    WriteFile(path(), "[S]\nK=1\n");
    IniFile missingFolder(dir.path() + "/no/such/folder/x.ini");
    EXPECT_FALSE(missingFolder.WriteString("S", "K", "2"));
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString("S", "K", ""), "1");
}

TEST_F(IniFileTest, AWriteGoesThroughASymlinkAndNeverReplacesAFileItCouldNotRead)
{
    // A configuration file kept elsewhere and linked in: the link stays, the
    // file it points at gets the write.
    const std::string target = dir.path() + "/shared/Tool_Cfg.ini";
    WriteFile(target, "[Calderix]\r\nPlayFrameSize=0.25\r\n");
    std::filesystem::create_symlink(target, path());
    IniFile ini(path());
    ASSERT_TRUE(ini.WriteString("Calderix", "LogId", "666"));
    // Renaming a new file over the path would turn the link into a regular file and leave the
    // target without the key.
    EXPECT_TRUE(std::filesystem::is_symlink(path()));
    EXPECT_EQ(ReadFile(target), "[Calderix]\r\nPlayFrameSize=0.25\r\nLogId=666\r\n");

    // A file that is there but cannot be read (here a loop of links) is left
    // as it is: the write fails.
    const std::string loop = dir.path() + "/loop.ini";
    std::filesystem::create_symlink(dir.path() + "/loop2.ini", loop);
    std::filesystem::create_symlink(loop, dir.path() + "/loop2.ini");
    IniFile unreadable(loop);
    EXPECT_FALSE(unreadable.WriteString("Calderix", "LogId", "666"));
    EXPECT_TRUE(std::filesystem::is_symlink(loop));
    EXPECT_EQ(std::filesystem::read_symlink(loop), dir.path() + "/loop2.ini");
}

TEST_F(IniFileTest, NumbersAreReadAsAtofReadsThem)
{
    WriteFile(path(), "[Calderix]\nPlayFrameSize= 0.25s\nAcqFrameSize=junk\nBig=1e3\nNeg=-.5\n");
    IniFile ini(path());
    EXPECT_DOUBLE_EQ(ini.ReadDouble("Calderix", "PlayFrameSize", "0.5"), 0.25);
    // A key that is present but holds no number gives 0.0, not the fallback. The fallback is for a
    // missing key and is itself text, converted the same way.
    EXPECT_DOUBLE_EQ(ini.ReadDouble("Calderix", "AcqFrameSize", "0.5"), 0.0);
    EXPECT_DOUBLE_EQ(ini.ReadDouble("Calderix", "Missing", "0.5"), 0.5);
    EXPECT_DOUBLE_EQ(ini.ReadDouble("Calderix", "Big", "0"), 1000.0);
    EXPECT_DOUBLE_EQ(ini.ReadDouble("Calderix", "Neg", "0"), -0.5);
}

}  // namespace
}  // namespace calderix::test
