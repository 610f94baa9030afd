// Numbers are read and written with a decimal point whatever the host's
// locale, and the host's locale is left as it was.

#include "core/c_locale.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/test_files.h"

namespace calderix::test {
namespace {

// A locale whose decimal mark is a comma, built into a test folder (the
// machine may have no such locale installed); false when it cannot be made.
bool UseCommaLocale(const TempDir& dir)
{
    const std::string command = "localedef -i de_DE -f UTF-8 '" + dir.path() + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    ::setenv("LOCPATH", dir.path().c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(CLocale, NumbersKeepTheirPointUnderACommaLocale)
{
    TempDir dir;
    if (!UseCommaLocale(dir)) GTEST_SKIP() << "no de_DE locale source to build a comma locale from";
    char host[32];
    std::snprintf(host, sizeof host, "%.2f", 0.5);
    ASSERT_STREQ(host, "0,50");

    EXPECT_EQ(FormatC("%.2f|%.4f|%d", 0.5, 24000.0, 7), "0.50|24000.0000|7");
    EXPECT_DOUBLE_EQ(ParseDouble("0.5"), 0.5);
    EXPECT_DOUBLE_EQ(ParseDouble("0,5"), 0.0);

    std::snprintf(host, sizeof host, "%.2f", 0.5);
    EXPECT_STREQ(host, "0,50") << "the host's locale changed";
    std::setlocale(LC_ALL, "C");
}

TEST(CLocale, ParseDoubleReadsTheLeadingNumber)
{
    struct Case {
        const char* text;
        double value;
    };
    for (const Case& c :
         {Case{"0.5", 0.5}, Case{"  \t1.25 s", 1.25}, Case{"+2", 2.0}, Case{"-3e-1", -0.3}, Case{".75", 0.75},
          Case{"", 0.0}, Case{"abc", 0.0}, Case{"-", 0.0}, Case{"+-1", 0.0}, Case{"1e999", 0.0}}) {
        EXPECT_DOUBLE_EQ(ParseDouble(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(CLocale, FormatCGrowsPastItsFirstBuffer)
{
    const std::string long_text(2000, 'x');
    EXPECT_EQ(FormatC("%s|%d", long_text.c_str(), 5), long_text + "|5");
}

}  // namespace
}  // namespace calderix::test
