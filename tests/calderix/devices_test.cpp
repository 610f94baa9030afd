// Enumeration, names, open and close, and the slot of every serial number,
// against the simulated bus.

#include <regex>
#include <set>
#include <thread>

#include "support/sim_library.h"

namespace calderix::test {
namespace {

// Plugs simulated units into a bus, drives the library through the fixture's helpers, and checks
// both the returned codes and what the simulator recorded for each unit. Open, Close, Name,
// IndexOf and WriteById take a DeviceID, which is a position on the bus and shifts as units come
// and go. Read and Write take a slot, which a unit gets at its first open and finds again by its
// serial number. A test therefore plugs first, opens by DeviceID, and then uses IndexOf to see
// which slot the unit landed in.
constexpr unsigned short kVid = 0x04B4;

class DevicesTest : public SimLibraryTest {};

TEST_F(DevicesTest, WithoutDevicesNothingIsFoundOrOpened)
{
    EXPECT_EQ(Count(), 0);
    int rc = 0;
    EXPECT_EQ(Name(0, &rc), "");
    EXPECT_EQ(rc, -2958);
    // On an empty bus 0 is as much out of range as -1 and 256, so all three give the same code.
    for (int id : {0, -1, 256}) EXPECT_EQ(Open(id), -2958) << id;
    EXPECT_EQ(Close(0), -2953);
    EXPECT_EQ(IndexOf(0), -2953);
    // A null result pointer has its own code, -2932, which wins over the "no such device" code
    // even though the bus is empty here.
    EXPECT_EQ(CX_FN(lib, GetUsbDeviceCount)(nullptr), -2932);
    EXPECT_EQ(CX_FN(lib, GetUsbDeviceName)(0, nullptr), -2932);
}

TEST_F(DevicesTest, SeveralDevicesAreListedInBusOrderWithTheirNames)
{
    const int zovek = sim.Plug(-1, kVid, 0x1004, "Quorlix  Zovek Pro ", "ZV0000000001", 3);
    const int plain = sim.Plug(-1, kVid, 0x100A, " Bench unit  ", "ZA0000000002", 7);
    const int unnamed = sim.Plug(-1, kVid, 0x1008, "", "CB0000000003", 1);
    // A first argument of -1 appends to the bus and 0 inserts at the front. This unit is plugged
    // last but becomes DeviceID 0 and pushes the other three to 1, 2 and 3.
    const int gruvane = sim.Plug(0, kVid, 0x00F1, "Quorlix Gruvane", "", 0);  // first on the bus
    ASSERT_EQ(Count(), 4);
    // The unit was plugged with an empty serial number, yet this model is still listed, with
    // 123456789ABC in its place.
    EXPECT_EQ(Name(0), "Gruvane(123456789ABC)");
    // The maker word goes together with the blanks around the rest: "Quorlix  Zovek Pro " becomes
    // "Zovek Pro".
    EXPECT_EQ(Name(1), "Zovek Pro(ZV0000000001)");
    EXPECT_EQ(Name(2), " Bench unit  (ZA0000000002)");  // no maker word: unchanged
    EXPECT_EQ(Name(3), "(CB0000000003)");               // no friendly name
    int rc = 0;
    EXPECT_EQ(Name(4, &rc), "");
    EXPECT_EQ(rc, -2958);

    // Slots follow the order of first opens.
    for (int id : {2, 0, 3, 1}) ASSERT_EQ(Open(id), 0) << id;
    // The opens ran in the order 2, 0, 3, 1, so DeviceID 2 has slot 0 and DeviceID 1 has slot 3,
    // independent of bus position.
    EXPECT_EQ(IndexOf(2), 0);
    EXPECT_EQ(IndexOf(0), 1);
    EXPECT_EQ(IndexOf(3), 2);
    EXPECT_EQ(IndexOf(1), 3);

    // Opening read the board version of every model but 26.
    auto readsBoardVersion = [&](int unit) {
        // Looks through the requests the simulator recorded for one unit for a read of register
        // 0x0FFE, the same register that is read through the library below.
        for (const CxSimRequest& r : sim.Journal(unit)) {
            if (r.direction == 1 && r.value == 0x0FFE) return true;
        }
        return false;
    };
    EXPECT_TRUE(readsBoardVersion(zovek));
    EXPECT_TRUE(readsBoardVersion(plain));
    EXPECT_TRUE(readsBoardVersion(unnamed));
    EXPECT_FALSE(readsBoardVersion(gruvane));
    unsigned short version = 0;
    // DeviceID 1 is the unit plugged with 3 as its last argument, and that is the value this
    // register must return.
    ASSERT_EQ(Read(IndexOf(1), 0x0FFE, &version), 0);
    EXPECT_EQ(version, 3);
}

// Devices A and B are open at DeviceIDs 0 and 1 (slots 0 and 1).
class TwoOpenDevicesTest : public DevicesTest {
protected:
    // The opens run in DeviceID order so that A gets slot 0 and B slot 1. The tests below use
    // these numbers as literals; if an assertion here fails, GoogleTest skips the test body.
    void SetUp() override
    {
        DevicesTest::SetUp();
        a = sim.Plug(-1, kVid, 0x1004, "Quorlix A", "AAAAAAAAAAAA", 1);
        b = sim.Plug(-1, kVid, 0x1004, "Quorlix B", "BBBBBBBBBBBB", 1);
        ASSERT_EQ(Open(0), 0);
        ASSERT_EQ(Open(1), 0);
        ASSERT_EQ(IndexOf(0), 0);
        ASSERT_EQ(IndexOf(1), 1);
    }
    int a = 0, b = 0;
};

TEST_F(TwoOpenDevicesTest, ARepluggedDeviceReturnsToItsSlot)
{
    ASSERT_EQ(sim.Unplug(a), 0);
    ASSERT_EQ(sim.Unplug(b), 0);
    ASSERT_EQ(sim.Replug(b, 0), 0);  // B alone, now DeviceID 0
    ASSERT_EQ(Open(0), 0);
    // B is now at DeviceID 0, but its serial number leads back to slot 1. A slot chosen by
    // DeviceID would be 0 and would belong to A.
    EXPECT_EQ(IndexOf(0), 1);
    // The reopen moved slot 1's entry from DeviceID 1 to 0, so no entry answers for 1 any more.
    EXPECT_EQ(IndexOf(1), -2953);
    EXPECT_EQ(IndexOf(-1), -2953);  // though slot 0's entry now holds DeviceID -1
    ASSERT_EQ(WriteById(0, 0x0100, 7), 0);
    EXPECT_EQ(sim.GetRegister(b, 0x0100), 7);
    // A is unplugged but its simulated registers can still be read, which shows that the write did
    // not go to the wrong unit.
    EXPECT_EQ(sim.GetRegister(a, 0x0100), 0);

    // A comes back behind B and finds its own slot too.
    ASSERT_EQ(sim.Replug(a, -1), 0);
    ASSERT_EQ(Open(1), 0);
    // After the append A is DeviceID 1 and B stays at 0, so both units now have DeviceID and slot
    // crossed.
    EXPECT_EQ(IndexOf(1), 0);
    ASSERT_EQ(WriteById(1, 0x0100, 9), 0);
    EXPECT_EQ(sim.GetRegister(a, 0x0100), 9);
}

TEST_F(TwoOpenDevicesTest, AReusedDeviceIdNeverRoutesToAnotherDevicesSlot)
{
    ASSERT_EQ(sim.Unplug(a), 0);  // B becomes DeviceID 0
    ASSERT_EQ(Open(0), 0);        // B's slot still answers and is kept
    EXPECT_EQ(IndexOf(0), 1);     // not slot 0, whose entry held DeviceID 0 too
    EXPECT_EQ(IndexOf(1), -2953);
    ASSERT_EQ(WriteById(0, 0x0100, 5), 0);
    // WriteById must go from DeviceID 0 to slot 1 and so to B, although DeviceID 0 meant A when
    // the slots were made.
    EXPECT_EQ(sim.GetRegister(b, 0x0100), 5);
    // A's slot has no device any more.
    EXPECT_EQ(Write(0, 0x0100, 1), -3000);
}

TEST_F(TwoOpenDevicesTest, CloseAndOpenAgainUseTheSlotWithANewDeviceObject)
{
    const int opensBefore = sim.OpenCount(a);
    EXPECT_EQ(Close(0), 0);
    // A second close also gives 0, because the slot still exists. Only a DeviceID without a slot
    // gives -2953.
    EXPECT_EQ(Close(0), 0);
    // Empties the record of the open and close requests, so that the check below sees only what
    // the write on the closed slot sends.
    sim.ClearJournal(a);
    EXPECT_EQ(Write(0, 0x0100, 1), -3000);  // closed: nothing is sent
    EXPECT_TRUE(sim.Journal(a).empty());
    ASSERT_EQ(Open(0), 0);
    EXPECT_EQ(IndexOf(0), 0);
    // A higher open count shows that the unit was really opened anew and that the old device
    // object was not reused.
    EXPECT_GT(sim.OpenCount(a), opensBefore);
    EXPECT_EQ(Write(0, 0x0100, 1), 0);
    EXPECT_EQ(sim.GetRegister(a, 0x0100), 1);
}

TEST_F(DevicesTest, ANewSlotKeepsTheSerialNumberTheOpenReadEvenIfALaterReadFails)
{
    const int unit = sim.Plug(-1, kVid, 0x1004, "Quorlix Zovek", "ZV0000000001", 1);
    // The open reads the serial number once; every memory read after it fails.
    sim.AddFault(unit, 0xA9, CXSIM_FAIL, 1, -1, 0);
    // The open succeeds although memory reads fail after the first one, so the slot has to keep
    // the serial number that first read returned.
    ASSERT_EQ(Open(0), 0);
    EXPECT_EQ(IndexOf(0), 0);
    sim.ClearFaults(unit);
    // The slot is found again by its serial number: no second slot.
    ASSERT_EQ(Close(0), 0);
    ASSERT_EQ(Open(0), 0);
    EXPECT_EQ(IndexOf(0), 0);
    // Leaving and rejoining the bus forces another lookup by serial number. Had the slot been
    // stored without one, this open would take slot 1.
    sim.Unplug(unit);
    sim.Replug(unit, 0);
    ASSERT_EQ(Open(0), 0);
    EXPECT_EQ(IndexOf(0), 0);
}

TEST_F(DevicesTest, ADeviceThatFailsItsProbeHasNoNameAndDoesNotOpen)
{
    const int unit = sim.Plug(-1, kVid, 0x1004, "Quorlix Zovek", "ZV0000000001", 1);
    sim.AddFault(unit, 0x55, CXSIM_FAIL, 0, -1, 0);
    // Counting does not depend on the probe, so a unit that cannot be named or opened still takes
    // up a DeviceID.
    EXPECT_EQ(Count(), 1);
    int rc = 0;
    EXPECT_EQ(Name(0, &rc), "");
    EXPECT_EQ(rc, -2958);
    EXPECT_EQ(Open(0), -2958);
    // The failed open must not leave a slot behind.
    EXPECT_EQ(IndexOf(0), -2953);
    // A serial number that reads empty is no serial number either.
    const int blank = sim.Plug(-1, kVid, 0x1004, "Quorlix Zovek", "", 1);
    EXPECT_EQ(Name(1, &rc), "");
    EXPECT_EQ(rc, -2958);
    EXPECT_EQ(Open(1), -2958);
    // The unit was opened at least once, so the -2958 comes from its empty serial number and not
    // from a failure to reach it.
    EXPECT_GT(sim.OpenCount(blank), 0);
}

TEST_F(DevicesTest, AnUnsupportedDeviceKeepsSayingSo)
{
    sim.Plug(-1, kVid, 0x1234, "Quorlix Unknown", "UNKNOWN00001", 1);
    // The first unit has the known vendor but an unknown product; this one has a known product
    // under another vendor. Vendor and product must both match.
    sim.Plug(-1, 0x1D6B, 0x1004, "Other maker", "OTHER0000002", 1);
    EXPECT_EQ(Name(0), "Unknown(UNKNOWN00001)");
    EXPECT_EQ(Open(0), -2943);
    EXPECT_EQ(IndexOf(0), 0);  // the slot exists and is open
    // The slot is already open here, and a repeated open must still give -2943 and not 0 for a
    // slot in use.
    EXPECT_EQ(Open(0), -2943);
    EXPECT_EQ(Open(1), -2943);
    EXPECT_EQ(Open(1), -2943);
    EXPECT_EQ(IndexOf(1), 1);
}

TEST_F(DevicesTest, TwoModel26DevicesWithEmptyMemoryGetASlotEach)
{
    const int first = sim.Plug(-1, kVid, 0x00F1, "Quorlix Gruvane", "", 0);
    const int second = sim.Plug(-1, kVid, 0x00F1, "Quorlix Gruvane", "", 0);
    EXPECT_EQ(Name(0), "Gruvane(123456789ABC)");
    EXPECT_EQ(Name(1), "Gruvane(123456789ABC)");
    ASSERT_EQ(Open(0), 0);
    ASSERT_EQ(Open(1), 0);
    EXPECT_EQ(IndexOf(0), 0);
    EXPECT_EQ(IndexOf(1), 1);
    ASSERT_EQ(Open(0), 0);
    EXPECT_EQ(IndexOf(0), 0);
    // The writes run in reverse order with different values, so a mix-up of the two slots would
    // show in the registers.
    ASSERT_EQ(WriteById(1, 0x0100, 0x2222), 0);
    ASSERT_EQ(WriteById(0, 0x0100, 0x1111), 0);
    EXPECT_EQ(sim.GetRegister(first, 0x0100), 0x1111);
    EXPECT_EQ(sim.GetRegister(second, 0x0100), 0x2222);

    // With the first one gone the second, now DeviceID 0, keeps its slot.
    ASSERT_EQ(sim.Unplug(first), 0);
    ASSERT_EQ(Open(0), 0);
    EXPECT_EQ(IndexOf(0), 1);
    ASSERT_EQ(WriteById(0, 0x0100, 0x3333), 0);
    EXPECT_EQ(sim.GetRegister(second, 0x0100), 0x3333);
}

TEST_F(DevicesTest, WriteRegisterByIdLogsAMissingSlotToTheFileLog)
{
    const int unit = sim.Plug(-1, kVid, 0x1004, "Quorlix Zovek", "ZV0000000001", 1);
    EXPECT_EQ(WriteById(0, 0x0100, 1), -2953);  // never opened
    EXPECT_TRUE(sim.Journal(unit).empty());
    // The pattern ends in a carriage return because lines end in CR LF and the split takes away
    // only the LF.
    const std::regex line(R"(\[\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d\] nDeviceIndex : -2953\r)");
    std::vector<std::string> lines = SplitAtLf(ReadFile(lib.fileLogPath()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], line)) << lines[0];

    // Threads appending at once lose no line.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            // DeviceIDs 10 to 13 have no slot, so each call fails and appends one line.
            for (int i = 0; i < 200; ++i) WriteById(10 + t, 0, 0);
        });
    }
    for (auto& th : threads) th.join();
    lines = SplitAtLf(ReadFile(lib.fileLogPath()));
    // One line from the first call and 4 * 200 from the threads make 801.
    ASSERT_EQ(lines.size(), 801u);
    for (const std::string& l : lines) ASSERT_TRUE(std::regex_match(l, line)) << l;
}

TEST_F(DevicesTest, ConcurrentOpensAndRequestsKeepEveryDeviceInItsOwnSlot)
{
    static constexpr int kDevices = 4;
    static constexpr int kRounds = 15;
    int units[kDevices];
    for (int i = 0; i < kDevices; ++i) {
        const std::string serial = "CONC0000000" + std::to_string(i);
        units[i] = sim.Plug(-1, kVid, i % 2 ? 0x1004 : 0x00F1, "Quorlix Unit", serial.c_str(), 1);
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < kDevices; ++i) {
        threads.emplace_back([this, i] {
            for (int round = 0; round < kRounds; ++round) {
                EXPECT_EQ(Open(i), 0);
                // The value carries both round and device: round 14 on device 2 writes 14 * 16 + 2
                // = 226. A write that reached another unit would leave the wrong remainder there.
                EXPECT_EQ(WriteById(i, 0x0100, static_cast<unsigned short>(round * 16 + i)), 0);
                int rc = -1;
                Name(i, &rc);
                EXPECT_EQ(rc, 0);
            }
        });
    }
    threads.emplace_back([this] {
        for (int round = 0; round < 50; ++round) {
            EXPECT_EQ(Count(), kDevices);
            // The result is ignored because the opening thread may not have reached this DeviceID
            // yet; the call only adds lookups that run against the opens.
            IndexOf(round % kDevices);
        }
    });
    for (auto& th : threads) th.join();
    // Which thread opens first is not fixed, so a unit's slot number cannot be predicted. The set
    // only proves that four units hold four different slots, 0 to 3.
    std::set<int> slots;
    for (int i = 0; i < kDevices; ++i) {
        slots.insert(IndexOf(i));
        EXPECT_EQ(sim.GetRegister(units[i], 0x0100), (kRounds - 1) * 16 + i);
    }
    EXPECT_EQ(slots, (std::set<int>{0, 1, 2, 3}));
}

class LoggedDevicesTest : public DevicesTest {
protected:
    // Replaces the inherited SetUp without calling it, so the library is loaded once, with logging
    // on.
    void SetUp() override { Load(true); }
};

TEST_F(LoggedDevicesTest, ProgressAndFailuresReachTheLogWhenLoggingIsOn)
{
    sim.Plug(-1, kVid, 0x1004, "Quorlix Zovek", "ZV0000000001", 1);
    EXPECT_EQ(Count(), 1);
    ASSERT_EQ(Open(0), 0);
    EXPECT_EQ(Close(0), 0);
    ASSERT_EQ(Open(0), 0);
    EXPECT_EQ(Open(5), -2958);
    const std::string log = channelLog();
    // Each text is searched for on its own, so neither the order of the lines nor other lines
    // between them matter.
    for (const char* text : {
             "INFO  [",
             "Fun:GetUsbDeviceCount  : DeviceCountNum[1]",
             "Fun:GetSnCharByDeviceID  : DeviceID[0] SN[ZV0000000001]",
             "Fun:GetDeviceIndexBySnChar  : SN[ZV0000000001] DeviceIndex[0]",
             "Fun:MakeSureDeleteCyUSBDevice  : Delete USBDevice DeviceIndex[0] OK",
             "Fun:OpenDevice  : Open DeviceID[0] OK",
             "Fun:GetDeviceIndexByStructure  : GetDeviceIndexByStructure had locked",
             "Fun:GetDeviceIndexByStructure  : GetDeviceIndexByStructure had unlocked and DeviceIndex is [0]",
             "Fun:CloseDevice  : Close DeviceID[0] DeviceIndex[0] OK",
         }) {
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
}

}  // namespace
}  // namespace calderix::test
