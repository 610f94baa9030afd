// Pieces of the Qualcomm burn that no export reaches on its own: a burn
// without a firmware path, and the port number of the flash connection.

#include "core/qualcomm_burn.h"
#include "support/qualcomm_fixture.h"

namespace brennock::test {
namespace {

using ProgramFirmwareTest = QualcommTest;

TEST_F(ProgramFirmwareTest, NoPathGives12AndAnEmptyPathIsAPath)
{
    State().pCharFirmwarePath = nullptr;
    EXPECT_EQ(ProgramFirmware(), 12);
    EXPECT_EQ(logLines(), std::vector<std::string>{"文件路径为空"});
    EXPECT_TRUE(Trace().empty());

    State().pCharFirmwarePath = "";
    EXPECT_EQ(ProgramFirmware(), 0);
    EXPECT_EQ(Trace().at(0), "flReadProgramFiles()=0");
    EXPECT_EQ(logLines().back(), "烧录固件成功");
}

TEST(FlashPortNumber, TheLeadingDecimalOfThePortName)
{
    const struct {
        const char* text;
        long number;
    } cases[] = {{"100", 100}, {" 12abc", 12}, {"-3", -3}, {"+7", 7}, {"COM5", 0}, {"", 0}, {"5(6)", 5}};
    for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.number) << c.text;
}

TEST_F(ProgramFirmwareTest, APortNameWithoutADigitOpensPortZero)
{
    State().strFoundPort = "USBDBG (COM5)";
    State().strFoundTransport = "USBDBG";
    EXPECT_EQ(OpenFlashDevice(), 0);
    EXPECT_EQ(Trace(), std::vector<std::string>{"flOpen(0,0,0,4)=0"});
}

}  // namespace
}  // namespace brennock::test
