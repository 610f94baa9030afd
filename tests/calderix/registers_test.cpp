// The register exports and the request protocol in front of them, against
// the simulated bus: what goes on the wire, model 26's variant, the retry
// rule and the device-good check.

#include <string>
#include <vector>

#include "support/sim_library.h"

namespace calderix::test {
namespace {

// Judges each register call from both ends: its return code and value on the caller's side, the
// unit's journal and register contents on the device's side. PlugAndOpen comes first in most tests
// and drops the requests of opening, so the expected lists hold just what the calls under test
// sent. Faults are set on the unit before the call they are to hit, and Attempts then picks out
// one request code to count tries and measure gaps. Tests that read channelLog() use the fixture
// that passes true to Load.
constexpr unsigned short kVid = 0x04B4;
using Texts = std::vector<std::string>;

class RegistersTest : public SimLibraryTest {
protected:
    // Plugs one unit and opens it as DeviceID 0, slot 0; the journal starts
    // empty after that.
    int PlugAndOpen(unsigned short productId, const char* serial = "SN0000000001")
    {
        const int unit = sim.Plug(-1, kVid, productId, "Quorlix Unit", serial, 2);
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function
        // returning int cannot do. A failed open is reported here and the test goes on.
        EXPECT_EQ(Open(0), 0);
        sim.ClearJournal(unit);
        return unit;
    }
    // The attempts of one request code in the journal.
    std::vector<CxSimRequest> Attempts(int unit, int request)
    {
        std::vector<CxSimRequest> found;
        for (const CxSimRequest& r : sim.Journal(unit)) {
            // Failed attempts are kept too, in journal order, so neighbours in the result are
            // consecutive tries.
            if (r.request == request) found.push_back(r);
        }
        return found;
    }
};

class LoggedRegistersTest : public RegistersTest {
protected:
    void SetUp() override { Load(true); }
};

TEST_F(RegistersTest, CommonModelRequests)
{
    const int unit = PlugAndOpen(0x1004);
    ASSERT_EQ(Write(0, 0x0100, 0x1234), 0);
    EXPECT_EQ(sim.GetRegister(unit, 0x0100), 0x1234);
    sim.SetRegister(unit, 0x0200, 0xABCD);
    unsigned short value = 0;
    ASSERT_EQ(Read(0, 0x0200, &value), 0);
    EXPECT_EQ(value, 0xABCD);
    // Each call sends the 55 check first. A write packs the register into v and the value into i,
    // with no data bytes; a read gets two data bytes, high byte first, so [ab cd] is 0xABCD.
    EXPECT_EQ(sim.Requests(unit), (Texts{
                                      "OUT dev 55 v=0000 i=0000 n=2 [00 00]",
                                      "OUT dev F5 v=0100 i=1234 n=0",
                                      "OUT dev 55 v=0000 i=0000 n=2 [00 00]",
                                      "IN dev F5 v=0200 i=0000 n=2 [ab cd]",
                                  }));
}

TEST_F(RegistersTest, Model26RequestsAndWordOrder)
{
    const int unit = PlugAndOpen(0x00F1);
    ASSERT_EQ(Write(0, 0x0100, 0x1234), 0);
    EXPECT_EQ(sim.GetRegister(unit, 0x0100), 0x1234);
    sim.SetRegister(unit, 0x0200, 0xABCD);
    unsigned short value = 0;
    ASSERT_EQ(Read(0, 0x0200, &value), 0);
    EXPECT_EQ(value, 0xABCD);
    // Here the leading request is an IN with the same code as a read, at v=0000. The written value
    // travels as two data bytes, high byte first, and i stays 0.
    EXPECT_EQ(sim.Requests(unit), (Texts{
                                      "IN dev C1 v=0000 i=0000 n=2 [00 00]",
                                      "OUT dev C0 v=0100 i=0000 n=2 [12 34]",
                                      "IN dev C1 v=0000 i=0000 n=2 [00 00]",
                                      "IN dev C1 v=0200 i=0000 n=2 [ab cd]",
                                  }));
}

TEST_F(RegistersTest, Model26SerialNumbersAreReadWordByWord)
{
    const int unit = sim.Plug(-1, kVid, 0x00F1, "Quorlix Gruvane", "GRV000000042", 0);
    EXPECT_EQ(Name(0), "Gruvane(GRV000000042)");
    Texts words;
    for (const std::string& r : sim.Requests(unit)) {
        // The blanks on both sides keep the match to the request code; data bytes print in lower
        // case, so a byte bb cannot match.
        if (r.find(" BB ") != std::string::npos) words.push_back(r);
    }
    // Each word comes high byte first: the byte at 2k + 1, then the one at 2k.
    EXPECT_EQ(words, (Texts{
                         "IN other BB v=0004 i=0A54 n=2 [52 47]",
                         "IN other BB v=0004 i=0A56 n=2 [30 56]",
                         "IN other BB v=0004 i=0A58 n=2 [30 30]",
                         "IN other BB v=0004 i=0A5A n=2 [30 30]",
                         "IN other BB v=0004 i=0A5C n=2 [30 30]",
                         "IN other BB v=0004 i=0A5E n=2 [32 34]",
                     }));
}

TEST_F(LoggedRegistersTest, AFailureThatClearsIsRetriedAfter30Ms)
{
    const int unit = PlugAndOpen(0x1004);
    // A count of 1 spoils a single F5 request, so the second attempt meets a working device; the
    // tests below pass -1 for a fault that stays.
    sim.AddFault(unit, 0xF5, CXSIM_FAIL, 0, 1, 0);
    ASSERT_EQ(Write(0, 0x0100, 0x0042), 0);
    const auto attempts = Attempts(unit, 0xF5);
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_FALSE(attempts[0].ok);
    EXPECT_TRUE(attempts[1].ok);
    // The gap runs from the end of the failed attempt to the start of the next, in microseconds,
    // so the time of the transfers themselves is not counted.
    EXPECT_GE(attempts[1].beginUs - attempts[0].endUs, 30000);
    EXPECT_EQ(sim.GetRegister(unit, 0x0100), 0x0042);
    // A failure that a retry cures leaves no error line; the line appears when the call gives up.
    EXPECT_EQ(channelLog().find("XferData Error"), std::string::npos);
}

TEST_F(LoggedRegistersTest, APersistentFailureGivesUpOnceTheRetryWindowHasPassed)
{
    const int unit = PlugAndOpen(0x1004);
    sim.AddFault(unit, 0xF5, CXSIM_FAIL, 0, -1, 0);
    EXPECT_EQ(Write(0, 0x0100, 1), -2989);
    const auto attempts = Attempts(unit, 0xF5);
    // Three attempts give at least two gaps to check and make sure that the last but one, used
    // below, is a retry.
    ASSERT_GE(attempts.size(), 3u);
    for (std::size_t i = 1; i < attempts.size(); ++i) {
        EXPECT_GE(attempts[i].beginUs - attempts[i - 1].endUs, 30000) << i;
    }
    // The last attempt ended past the window, the one before within it (the
    // library reads its clock just after the simulator's stamp).
    const long long first = attempts.front().endUs;
    // The window is about 300 ms from the end of the first attempt, with 5 ms of slack either way.
    // With steps of 31 ms, a retry ending at 279 ms is followed by one more, and the one ending at
    // 310 ms is the last.
    EXPECT_GT(attempts.back().endUs - first, 295000);
    EXPECT_LT(attempts[attempts.size() - 2].endUs - first, 305000);
    EXPECT_NE(channelLog().find("Fun:WriteRegister  : DeviceIndex[0] XferData Error"), std::string::npos);

    // A read that keeps failing leaves the caller's value alone.
    unsigned short value = 0x5A5A;
    // The fault set above is still in force, so the read runs through its own retries before it
    // gives its own code.
    EXPECT_EQ(Read(0, 0x0100, &value), -2979);
    EXPECT_EQ(value, 0x5A5A);
}

TEST_F(LoggedRegistersTest, WriteRegisterByIdLogsItsStepsAndAFailedCheckNamesTheSlot)
{
    const int unit = PlugAndOpen(0x1004);
    ASSERT_EQ(WriteById(0, 0x0F2B, 255), 0);
    sim.AddFault(unit, 0xF5, CXSIM_FAIL, 0, -1, 0);
    EXPECT_EQ(WriteById(0, 0x0F2B, 1), -2989);
    sim.Unplug(unit);
    EXPECT_EQ(WriteById(0, 0x0F2B, 2), -3000);
    const std::string log = channelLog();
    std::vector<std::string> steps;
    // Cuts each line from "Fun:" to its end, which drops whatever stands before it, then keeps the
    // two functions of interest.
    for (std::size_t at = log.find("Fun:"); at != std::string::npos; at = log.find("Fun:", at + 1)) {
        const std::string line = log.substr(at, log.find('\n', at) - at);
        if (line.rfind("Fun:WriteRegisterByID", 0) == 0 || line.rfind("Fun:CheckDevGood", 0) == 0) {
            steps.push_back(line);
        }
    }
    // Three calls in turn: a success, a transfer that gives up and a failed check. The unlock line
    // belongs to the success alone. The address line comes before the check, so even the unplugged
    // call logs it; 3883 is 0x0F2B in decimal.
    EXPECT_EQ(steps, (Texts{
                         "Fun:WriteRegisterByID  : DeviceIndex[0] write reg lock",
                         "Fun:WriteRegisterByID  : WriteAddress[3883] Value[255]",
                         "Fun:WriteRegisterByID  : DeviceIndex[0] write reg unlock",
                         "Fun:WriteRegisterByID  : DeviceIndex[0] write reg lock",
                         "Fun:WriteRegisterByID  : WriteAddress[3883] Value[1]",
                         "Fun:WriteRegisterByID  : DeviceIndex[0] XferData Error",
                         "Fun:WriteRegisterByID  : DeviceIndex[0] write reg lock",
                         "Fun:WriteRegisterByID  : WriteAddress[3883] Value[2]",
                         "Fun:CheckDevGood  : DeviceIndex[0] is no good",
                     }));
}

TEST_F(RegistersTest, AShortRegisterReadIsRetriedNotTaken)
{
    const int unit = PlugAndOpen(0x1004);
    sim.SetRegister(unit, 0x0300, 0xBEEF);
    sim.AddFault(unit, 0xF5, CXSIM_SHORT_READ, 0, 1, 1);
    unsigned short value = 0;
    ASSERT_EQ(Read(0, 0x0300, &value), 0);
    EXPECT_EQ(value, 0xBEEF);
    // The short answer counts as a failed attempt although the device replied; the second one
    // brings both bytes.
    EXPECT_EQ(Attempts(unit, 0xF5).size(), 2u);
}

TEST_F(RegistersTest, ADeviceThatStopsAnsweringClosesItsSlot)
{
    const int unit = PlugAndOpen(0x1004);
    sim.AddFault(unit, 0x55, CXSIM_TIMEOUT, 0, 1, 50);
    EXPECT_EQ(Write(0, 0x0100, 1), -3000);
    // One failed check is enough: it is not repeated, and no F5 request follows it.
    EXPECT_EQ(sim.Requests(unit), (Texts{"OUT dev 55 v=0000 i=0000 n=2 [00 00] failed"}));
    // Closed now: no request reaches the device until it is opened again.
    EXPECT_EQ(Write(0, 0x0100, 1), -3000);
    EXPECT_EQ(sim.Journal(unit).size(), 1u);
    ASSERT_EQ(Open(0), 0);
    EXPECT_EQ(Write(0, 0x0100, 1), 0);

    // An unplugged device fails its check the same way.
    sim.Unplug(unit);
    EXPECT_EQ(Write(0, 0x0100, 2), -3000);
    // Still the 1 written after reopening, so the 2 never arrived.
    EXPECT_EQ(sim.GetRegister(unit, 0x0100), 1);
}

TEST_F(RegistersTest, ADeviceIndexThatNamesNoSlotIsRefused)
{
    PlugAndOpen(0x1004);
    unsigned short value = 0x5A5A;
    // Slot 0 is the open one. 256 matters because an index cut to its low byte would become 0 and
    // reach it.
    for (int index : {-1, 1, 255, 256, 100000}) {
        EXPECT_EQ(Write(index, 0x0100, 1), -3000) << index;
        EXPECT_EQ(Read(index, 0x0100, &value), -3000) << index;
    }
    EXPECT_EQ(value, 0x5A5A);
    // The slot is good here, so the null pointer alone is refused, with a code of its own.
    EXPECT_EQ(Read(0, 0x0100, nullptr), -2932);
}

TEST_F(RegistersTest, WriteRegisterByIdWritesToTheSlotOfItsDeviceId)
{
    const int unit = PlugAndOpen(0x1004);
    ASSERT_EQ(WriteById(0, 0x0F2B, 0x00FF), 0);
    // The same check and the same write request as the call by DeviceIndex.
    EXPECT_EQ(sim.Requests(unit), (Texts{
                                      "OUT dev 55 v=0000 i=0000 n=2 [00 00]",
                                      "OUT dev F5 v=0F2B i=00FF n=0",
                                  }));
    EXPECT_FALSE(Exists(lib.fileLogPath()));
}

}  // namespace
}  // namespace calderix::test
