// The error table and ParseErrCode.

#include "core/error_table.h"

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "calderix.h"
#include "core/library.h"
#include "support/test_files.h"

namespace calderix::test {
namespace {

// Builds a second, UTF-8 table from the library's own list of error texts and holds the library's
// table and ParseErrCode against it. ParseErrCode picks a language by its selector, looks the code
// up and appends the detail of the last failure if that belongs to the same code. The detail is
// shared by all threads, while composed texts sit in buffers per thread and language. The fixture
// attaches the library before each test and detaches it afterwards, which also drops the detail.
struct Utf8Record {
    int code;
    const char* english;
    const char* chinese;
};

// Each CALDERIX_ERROR entry of the included list expands to one initializer, so the order is that
// of the list and the two tables can be compared index by index.
const Utf8Record kUtf8Table[] = {
#define CALDERIX_ERROR(code, english, chinese) {code, english, chinese},
#include "core/error_texts.def"
#undef CALDERIX_ERROR
};

// ParseErrCode of the loaded library (linked in, loaded under a fresh HOME).
class ParseErrCodeTest : public ::testing::Test {
protected:
    // HOME has to be set before the attach, so that loading works below the temporary folder and
    // not in the user's own.
    void SetUp() override
    {
        ::setenv("HOME", (dir.path() + "/home").c_str(), 1);
        AttachProcess();
    }
    void TearDown() override { DetachProcess(); }

    TempDir dir;
};

TEST_F(ParseErrCodeTest, TheTableHoldsEveryRecordInOrderWithItsChineseTextInGbk)
{
    const auto table = ErrorCodeTable();
    ASSERT_EQ(table.size(), 117u);
    ASSERT_EQ(std::size(kUtf8Table), 117u);
    EXPECT_EQ(table[0].code, 1);
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].code);
        EXPECT_EQ(table[i].code, kUtf8Table[i].code);
        EXPECT_STREQ(table[i].english, kUtf8Table[i].english);
        EXPECT_EQ(GbkToUtf8(table[i].chinese), kUtf8Table[i].chinese);
        EXPECT_STREQ(ParseErrCode(1, table[i].code), kUtf8Table[i].english);
        EXPECT_EQ(GbkToUtf8(ParseErrCode(0, table[i].code)), kUtf8Table[i].chinese);
        // Compares each code with all earlier ones, since a lookup by code could never reach the
        // second of two equal entries.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(table[j].code, table[i].code);
    }
    EXPECT_STREQ(ParseErrCode(1, -2901), "Read ao terminal config error");
}

TEST_F(ParseErrCodeTest, OnlyTheLow8BitsOfTheSelectorCount)
{
    const std::string chinese = Utf8ToGbk("设备索引号不存在");
    struct Case {
        int selector;
        bool english;
    };
    // 257 is 0x101 and -255 is 0xFFFFFF01, so both have 1 as their low byte and select English.
    // 256 has 0 there, and 2, 3 and -1 show that only exactly 1 counts.
    for (const Case c : {Case{1, true}, Case{257, true}, Case{-255, true}, Case{0x7FFFFF01, true}, Case{0, false},
                         Case{2, false}, Case{256, false}, Case{-1, false}, Case{3, false}}) {
        EXPECT_EQ(ParseErrCode(c.selector, -2953), c.english ? std::string("Device index no found") : chinese)
            << c.selector;
    }
}

TEST_F(ParseErrCodeTest, UnknownCodesAndCodeOne)
{
    // The fallback text is the same English one for both selectors.
    for (int code : {0, 12345, -2989, -2978, -2991, -1, -2, -1000}) {
        EXPECT_STREQ(ParseErrCode(1, code), "RizEZI error type not found") << code;
        EXPECT_STREQ(ParseErrCode(0, code), "RizEZI error type not found") << code;
    }
    // Code 1 is in the table with empty texts, so it must not fall back to "not found".
    EXPECT_STREQ(ParseErrCode(1, 1), "");
    EXPECT_STREQ(ParseErrCode(0, 1), "");
}

TEST_F(ParseErrCodeTest, TheLastDetailIsAppendedToItsCodeUntilAnotherReplacesIt)
{
    const std::string zhDetail = Utf8ToGbk(",请检查通道索引号[9]");
    // The detail brings its own leading comma, because ParseErrCode joins the two texts without a
    // separator.
    SetLastErrorDetail(-2906, ",please check channel index 9", zhDetail.c_str());
    EXPECT_STREQ(ParseErrCode(1, -2906), "DIO channel set error,please check channel index 9");
    EXPECT_EQ(ParseErrCode(0, -2906), Utf8ToGbk("该DIO通道不支持输出") + zhDetail);
    EXPECT_STREQ(ParseErrCode(1, -2953), "Device index no found");  // other codes as they are

    SetLastErrorDetail(-2926, ",x", ",y");
    // Only one detail is kept: the one for -2926 has pushed out the one for -2906.
    EXPECT_STREQ(ParseErrCode(1, -2906), "DIO channel set error");
    EXPECT_STREQ(ParseErrCode(1, -2926), "Device no support DC Couple,x");
}

TEST_F(ParseErrCodeTest, ComposedTextsLiveInABufferPerThreadAndLanguage)
{
    SetLastErrorDetail(-2906, ",please check channel index 9", ",zh9");
    const char* english = ParseErrCode(1, -2906);
    const char* chinese = ParseErrCode(0, -2906);
    // The copies are taken now because the pointers lead into buffers that a later call may
    // overwrite.
    const std::string englishText = english;
    const std::string chineseText = chinese;

    // Another thread composes another text in both languages.
    SetLastErrorDetail(-2906, ",please check channel index 3", ",zh3");
    std::string otherEnglish;
    std::thread([&] {
        // The detail set on the main thread is seen here, but the text goes into this thread's own
        // buffer.
        otherEnglish = ParseErrCode(1, -2906);
        ParseErrCode(0, -2906);
    }).join();
    EXPECT_EQ(otherEnglish, "DIO channel set error,please check channel index 3");
    EXPECT_EQ(english, englishText);
    EXPECT_EQ(chinese, chineseText);

    // The same thread's next English text replaces its English buffer only.
    const char* again = ParseErrCode(1, -2906);
    // Both sides are plain char pointers, so this compares addresses: the same buffer is used
    // again.
    EXPECT_EQ(again, english);
    EXPECT_STREQ(again, "DIO channel set error,please check channel index 3");
    EXPECT_EQ(chinese, chineseText);
}

TEST_F(ParseErrCodeTest, ConcurrentReadersSeeOneFailureWhole)
{
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            // Code and texts change together, between ",22222" for even and ",11111" for odd
            // rounds. A mixture such as ",11222" would show a reader catching a half-made change.
            const std::string d = "," + std::to_string(i % 2 ? 11111 : 22222);
            SetLastErrorDetail(-2906, d.c_str(), d.c_str());
        }
    });
    for (int i = 0; i < 20000; ++i) {
        const std::string text = ParseErrCode(1, -2906);
        // The text without a detail is allowed too, since the reader may run before the writer's
        // first round.
        ASSERT_TRUE(text == "DIO channel set error" || text == "DIO channel set error,11111" ||
                    text == "DIO channel set error,22222")
            << text;
    }
    stop = true;
    writer.join();
}

TEST_F(ParseErrCodeTest, AfterTheUnloadTheTableAnswersWithoutTheDetail)
{
    SetLastErrorDetail(-2906, ",please check channel index 9", "");
    ASSERT_STREQ(ParseErrCode(1, -2906), "DIO channel set error,please check channel index 9");
    DetachProcess();
    EXPECT_STREQ(ParseErrCode(1, -2906), "DIO channel set error");
    EXPECT_STREQ(ParseErrCode(1, 12345), "RizEZI error type not found");
    // Attaching again also gives the detach in TearDown a load to undo.
    AttachProcess();
    // A new load starts without a detail.
    EXPECT_STREQ(ParseErrCode(1, -2906), "DIO channel set error");
}

}  // namespace
}  // namespace calderix::test
