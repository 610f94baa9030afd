// Settings: the environment wins over Brennock.ini, which wins over the
// fallback; read afresh at each use.

#include <cstdlib>

#include "core/settings.h"
#include "support/core_fixture.h"

namespace brennock::test {
namespace {

using SettingsTest = CoreTest;

TEST_F(SettingsTest, EnvironmentThenFileThenFallback)
{
    ::unsetenv("BRENNOCK_SomeKey");
    EXPECT_EQ(ReadSetting("SomeKey", "fallback"), "fallback");
    // The same key stands under another section first, and the wanted section and key are spelt in
    // another case with blanks around them, so the read must match without regard to case and trim
    // the value.
    Spit(folder.path() + "/Brennock.ini",
         "; comment\r\n[Other]\r\nSomeKey=other\r\n[brennock]\r\n somekey = from file \r\n");
    EXPECT_EQ(ReadSetting("SomeKey", "fallback"), "from file");
    ::setenv("BRENNOCK_SomeKey", "from environment", 1);
    EXPECT_EQ(ReadSetting("SomeKey", "fallback"), "from environment");
    ::setenv("BRENNOCK_SomeKey", "", 1);
    // A variable set to nothing still counts as set: neither file nor fallback shows through.
    EXPECT_EQ(ReadSetting("SomeKey", "fallback"), "");
    ::unsetenv("BRENNOCK_SomeKey");
    // The quotes go and the semicolon inside them stays.
    Spit(folder.path() + "/Brennock.ini", "[Brennock]\nSomeKey=\"quoted; value\"\n");
    EXPECT_EQ(ReadSetting("SomeKey", "fallback"), "quoted; value");
    EXPECT_EQ(ReadSetting("Missing", "fallback"), "fallback");
}

}  // namespace
}  // namespace brennock::test
