// The library's internal request functions and per-slot tables, with the
// library's code and the simulated bus linked into the test program.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calderix.h"
#include "core/device_tables.h"
#include "core/file_log.h"
#include "core/library.h"
#include "core/register_protocol.h"
#include "support/sim_api.h"
#include "support/test_files.h"

namespace calderix::test {
namespace {

// Checks the request functions and the per-slot tables from the inside: a test plugs a simulated
// unit, opens it, calls an internal function and compares the requests in the unit's journal, its
// memory or the entries in Tables(). A unit must be opened before the request functions can
// address it, and opening is also what creates or finds its slot. Slots belong to serial numbers
// and outlive an unplug, while DeviceIDs follow the units plugged in at the moment, so the two
// numbers can differ.
constexpr unsigned short kVid = 0x04B4;
using Texts = std::vector<std::string>;

class InternalsTest : public ::testing::Test {
protected:
    // HOME is redirected before AttachProcess, so that whatever attaching looks up there comes
    // from the temporary directory and not from the user's own. The log path is set after
    // attaching.
    void SetUp() override
    {
        ::setenv("HOME", (dir.path() + "/home").c_str(), 1);
        AttachProcess();
        LibraryFileLog().SetPath(dir.path() + "/Calderix.log");
        sim = SimApi::Linked();
    }
    // gtest runs this before it destroys the fixture's members, so the library detaches while the
    // temporary directory is still there.
    void TearDown() override { DetachProcess(); }

    // Plugs a unit, opens it as the next DeviceID and slot, empties its
    // journal.
    int PlugAndOpen(unsigned short productId, const std::string& serial, int expected = 0)
    {
        // The new unit is taken to be last in the device list, hence DeviceCount() - 1. The serial
        // must be new for a new slot, because a known serial finds its old one. The journal is
        // cleared after the open, so tests see only their own requests.
        const int unit = sim.Plug(-1, kVid, productId, "Quorlix Unit", serial.c_str(), 1);
        EXPECT_EQ(OpenDevice(sim.DeviceCount() - 1), expected);
        sim.ClearJournal(unit);
        return unit;
    }
    // The requests of a unit other than the device-good probes.
    Texts Requests(int unit)
    {
        Texts texts;
        // Drops the probes by their text, so expected lists hold only the requests under test.
        // Tests that care where the probes fall use sim.Requests directly.
        for (const std::string& t : sim.Requests(unit)) {
            if (t.find(" 55 ") == std::string::npos && t.find("C1 v=0000") == std::string::npos) texts.push_back(t);
        }
        return texts;
    }

    TempDir dir;
    SimApi sim;
};

TEST_F(InternalsTest, MemoryAddressesFrom8185GoOut4296Higher)
{
    EXPECT_EQ(RemapEepromAddress(0), 0);
    EXPECT_EQ(RemapEepromAddress(8184), 8184);
    EXPECT_EQ(RemapEepromAddress(8185), 12481);
    // 65535 + 4296 = 69831, which wraps to 4295 in 16 bits.
    EXPECT_EQ(RemapEepromAddress(0xFFFF), 4295);  // 16 bits

    const int unit = PlugAndOpen(0x1004, "SN0000000001");
    const uint8_t ab[] = {'a', 'b'};
    const uint8_t cd[] = {'c', 'd'};
    // The remap looks at the start address only. The block at 8184 goes out in one piece at
    // 0x1FF8, although its second byte belongs to 8185, while a block starting at 8185 goes to
    // 12481 (0x30C1).
    ASSERT_EQ(WriteEepromBlock(0, 8184, ab, 2), 0);
    ASSERT_EQ(WriteEepromBlock(0, 8185, cd, 2), 0);
    uint8_t wire[2] = {};
    ASSERT_EQ(sim.ReadMemory(unit, 12481, wire, 2), 0);
    EXPECT_EQ(std::string(wire, wire + 2), "cd");
    uint8_t back[2] = {};
    ASSERT_EQ(ReadEepromBlock(0, 8185, back, 2), 0);
    EXPECT_EQ(std::string(back, back + 2), "cd");
    EXPECT_EQ(Requests(unit), (Texts{
                                  "OUT dev A9 v=1FF8 i=0000 n=2 [61 62]",
                                  "OUT dev A9 v=30C1 i=0000 n=2 [63 64]",
                                  "IN dev A9 v=30C1 i=0000 n=2 [63 64]",
                              }));
}

TEST_F(InternalsTest, AShortBlockReadCopiesOnlyWhatCameAndABlockWriteIsMadeOnce)
{
    const int unit = PlugAndOpen(0x1004, "SN0000000001");
    const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(sim.WriteMemory(unit, 0x0200, data, 8), 0);
    // The last three arguments mean: skip no request, affect one, deliver 3 bytes. The read still
    // returns 0, so a caller cannot tell a short reply from a full one by the result; the 0xEE
    // filler shows which bytes were left alone.
    sim.AddFault(unit, 0xA9, CXSIM_SHORT_READ, 0, 1, 3);
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(ReadEepromBlock(0, 0x0200, out, 8), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));

    sim.ClearJournal(unit);
    // Only one request is made to fail, so a retry would succeed. The error code and the single
    // journal entry together show that there was none.
    sim.AddFault(unit, 0xA9, CXSIM_FAIL, 0, 1, 0);
    EXPECT_EQ(WriteEepromBlock(0, 0x0200, data, 8), -2989);
    EXPECT_EQ(Requests(unit).size(), 1u);
}

TEST_F(InternalsTest, Model26WordReadsStoreEachWordLowByteFirst)
{
    const int unit = PlugAndOpen(0x00F1, "GRV000000001");
    // Replies 0x41, 0x42 for the word at 0x0100 store 0x42, 0x41.
    const uint8_t memory[] = {0x42, 0x41, 'C', 'D', 'E'};
    ASSERT_EQ(sim.WriteMemory(unit, 0x0100, memory, 5), 0);
    uint8_t out[5];
    std::memset(out, 0xEE, sizeof out);
    // Five bytes hold two whole words; the odd last byte is not fetched and its place in the
    // buffer keeps 0xEE. The journal shows one check up front and one more before each word.
    ASSERT_EQ(ReadEepromWords(0, 0x0100, out, 5), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{0x42, 0x41, 'C', 'D', 0xEE}));
    EXPECT_EQ(sim.Requests(unit), (Texts{
                                      "IN dev C1 v=0000 i=0000 n=2 [00 00]",
                                      "IN dev C1 v=0000 i=0000 n=2 [00 00]",
                                      "IN other BB v=0004 i=0100 n=2 [41 42]",
                                      "IN dev C1 v=0000 i=0000 n=2 [00 00]",
                                      "IN other BB v=0004 i=0102 n=2 [44 43]",
                                  }));

    // One byte: the check, and no word.
    sim.ClearJournal(unit);
    // 1 / 2 gives no words, yet the call succeeds and leaves the buffer as it was.
    ASSERT_EQ(ReadEepromWords(0, 0x0100, out, 1), 0);
    EXPECT_EQ(sim.Requests(unit), (Texts{"IN dev C1 v=0000 i=0000 n=2 [00 00]"}));
}

TEST_F(InternalsTest, Model26WordWritesTravelHighByteFirstAndReadBackInOrder)
{
    const int unit = PlugAndOpen(0x00F1, "GRV000000001");
    // Memory bytes b0 = 0x41, b1 = 0x42 go out as the word 0x4241.
    ASSERT_EQ(Gruvane_WriteRegister(0, 0x0300, 0x4241), 0);
    // This call takes no address: the write lands on register 0x0F15, which is why the read below
    // names it. The journal shows that register using requests C0 and C1, where the memory word
    // uses BA.
    ASSERT_EQ(Gruvane_WriteDIORegister(0, 0x00FF), 0);
    uint16_t dio = 0;
    ASSERT_EQ(Gruvane_ReadRegister(0, 0x0F15, &dio), 0);
    EXPECT_EQ(dio, 0x00FF);
    EXPECT_EQ(Requests(unit), (Texts{
                                  "OUT other BA v=0004 i=0300 n=2 [42 41]",
                                  "OUT dev C0 v=0F15 i=0000 n=2 [00 ff]",
                                  "IN dev C1 v=0F15 i=0000 n=2 [00 ff]",
                              }));
    uint8_t out[2] = {};
    ASSERT_EQ(ReadEepromWords(0, 0x0300, out, 2), 0);
    EXPECT_EQ(out[0], 0x41);
    EXPECT_EQ(out[1], 0x42);
}

TEST_F(InternalsTest, AdcRegisterWritesGoThroughTheStatusDataAndStrobeRegisters)
{
    const int unit = PlugAndOpen(0x1004, "SN0000000001");
    // With the status at 0 the write gives up after a single status read and sends neither data
    // nor strobe.
    sim.SetAdcReady(unit, 0);
    EXPECT_EQ(WriteAdcRegister(0, 0x12, 0x34), -2942);  // status reads 0
    EXPECT_EQ(Requests(unit), (Texts{"IN dev F5 v=0F22 i=0000 n=2 [00 00]"}));

    sim.ClearJournal(unit);
    sim.SetAdcReady(unit, 1);
    // Register and value share one word, register in the high byte: 0x12 and 0x34 travel as 1234.
    // The order matters: ready check, data to 0F21, strobe 0F20 low then high, and a last status
    // read.
    EXPECT_EQ(WriteAdcRegister(0, 0x12, 0x34), 0);
    EXPECT_EQ(Requests(unit), (Texts{
                                  "IN dev F5 v=0F22 i=0000 n=2 [00 01]",
                                  "OUT dev F5 v=0F21 i=1234 n=0",
                                  "OUT dev F5 v=0F20 i=0000 n=0",
                                  "OUT dev F5 v=0F20 i=0001 n=0",
                                  "IN dev F5 v=0F22 i=0000 n=2 [00 01]",
                              }));
}

TEST_F(InternalsTest, ANewSlotStartsWithTheDefaultsAndTheTransferSizesOfItsProduct)
{
    struct Case {
        unsigned short productId;
        int aoQueue, aoBuffers, aiQueue, aiBuffers;
    };
    const Case cases[] = {{0x00F1, 128, 256, 128, 256}, {0x100A, 1, 4, 16, 32}, {0x1008, 4, 8, 4, 32},
                          {0x00B0, 4, 8, 4, 64},        {0x1004, 2, 6, 8, 16},  {0x1234, 2, 6, 8, 16}};
    // Slots not made yet keep their load values.
    EXPECT_EQ(Tables().AoQueueSize[200], 1);
    EXPECT_EQ(Tables().AiBufCount[200], 32);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.productId);
        // An unknown product still gets its slot.
        PlugAndOpen(c.productId, "SERIAL" + std::to_string(100000 + index), c.productId == 0x1234 ? -2943 : 0);
        DeviceTables& t = Tables();
        EXPECT_EQ(t.AoQueueSize[index], c.aoQueue);
        EXPECT_EQ(t.AoBufCount[index], c.aoBuffers);
        EXPECT_EQ(t.AiQueueSize[index], c.aiQueue);
        EXPECT_EQ(t.AiBufCount[index], c.aiBuffers);
        DeviceSlot& slot = t.Slot(index);
        EXPECT_EQ(slot.WriteDataBuf.size(), static_cast<std::size_t>(c.aoBuffers));
        EXPECT_EQ(slot.ReadDataBuf.size(), static_cast<std::size_t>(c.aiBuffers));
        const auto& cfg = slot.DeviceSlotConfig;
        EXPECT_EQ(cfg[slotcfg::AoLanes], 2);
        EXPECT_EQ(cfg[slotcfg::AoChannelsPerLane], 8);
        EXPECT_EQ(cfg[slotcfg::AoBitDepth], 24);
        EXPECT_EQ(cfg[slotcfg::AiLanes], 1);
        EXPECT_EQ(cfg[slotcfg::AiChannelsPerLane], 8);
        EXPECT_EQ(cfg[slotcfg::AiBitDepth], 24);
        EXPECT_EQ(cfg[slotcfg::AoTerminalConfig], -1);
        EXPECT_EQ(cfg[slotcfg::OutputLevel + 63], -1);
        EXPECT_EQ(cfg[slotcfg::InputRangeInEffect], -1);
        EXPECT_EQ(cfg[slotcfg::InputRange], 0);
        EXPECT_EQ(slot.WritePktPerXfer, 256);
        EXPECT_EQ(slot.AiXferTimeoutMs, 2000);
        EXPECT_EQ(t.AoSampleRate[index], -1);
        ++index;
    }
    EXPECT_EQ(Tables().Slot(0).ModelCode, 26);
    // PlugAndOpen plugs every unit with version 1, yet the model 26 slot holds 0, while the model
    // 17 slot below holds the 1.
    EXPECT_EQ(Tables().Slot(0).BoardVersion, 0);
    EXPECT_EQ(Tables().Slot(1).ModelCode, 17);
    EXPECT_EQ(Tables().Slot(1).BoardVersion, 1);
    EXPECT_EQ(Tables().Slot(5).ModelCode, -1);
    // The first word of the product name "Quorlix Unit" is dropped and the serial number is added
    // in brackets.
    EXPECT_STREQ(Tables().SlotDeviceName[1].data(), "Unit(SERIAL100001)");
}

TEST_F(InternalsTest, OpeningAgainResetsTheOutputLevelsOnly)
{
    PlugAndOpen(0x1004, "SN0000000001");
    // The reference is used again after the close and the reopen, which relies on the slot staying
    // in place rather than being built anew.
    auto& cfg = Tables().Slot(0).DeviceSlotConfig;
    cfg[slotcfg::OutputLevel + 3] = 5;
    cfg[slotcfg::AoLanes] = 4;
    cfg[slotcfg::InputRange + 1] = 2;
    ASSERT_EQ(CloseDevice(0), 0);
    ASSERT_EQ(OpenDevice(0), 0);
    EXPECT_EQ(cfg[slotcfg::OutputLevel + 3], -1);
    EXPECT_EQ(cfg[slotcfg::AoLanes], 4);
    EXPECT_EQ(cfg[slotcfg::InputRange + 1], 2);
}

TEST_F(InternalsTest, AFailedSlotCreationAddsNoSlot)
{
    const int unit = sim.Plug(-1, kVid, 0x1004, "Quorlix Unit", "SN0000000001", 1);
    // Reading the serial number opens the device four times; the fifth open
    // is the slot's own.
    sim.AddFault(unit, CXSIM_OPEN, CXSIM_FAIL, 4, 1, 0);
    EXPECT_EQ(OpenDevice(0), -3000);
    EXPECT_EQ(Tables().SlotCount(), 0);
    // The fault covered one open only, so this attempt goes through and takes the first slot,
    // which the failure left free.
    EXPECT_EQ(OpenDevice(0), 0);
    EXPECT_EQ(Tables().SlotCount(), 1);
}

TEST_F(InternalsTest, ABoardVersionThatCouldNotBeReadIsReadAtTheNextOpen)
{
    const int unit = sim.Plug(-1, kVid, 0x1004, "Quorlix Unit", "SN0000000001", 9);
    sim.AddFault(unit, 0xF5, CXSIM_FAIL, 0, -1, 0);
    EXPECT_EQ(OpenDevice(0), -2979);
    // The slot exists although the open failed; -1 marks the version as not read yet, and the next
    // open replaces it with 9.
    EXPECT_EQ(Tables().Slot(0).BoardVersion, -1);
    sim.ClearFaults(unit);
    EXPECT_EQ(OpenDevice(0), 0);
    EXPECT_EQ(Tables().Slot(0).BoardVersion, 9);
}

TEST_F(InternalsTest, TheTablesHold256Slots)
{
    // Each unit is unplugged before the next one comes, so the DeviceID is 0 every time while the
    // slots add up to 256.
    for (int i = 0; i < 256; ++i) {
        const int unit = sim.Plug(-1, kVid, 0x1004, "Quorlix Unit", ("S" + std::to_string(100000 + i)).c_str(), 1);
        ASSERT_EQ(OpenDevice(0), 0) << i;
        sim.Unplug(unit);
    }
    EXPECT_EQ(Tables().SlotCount(), 256);
    // This unit stays plugged in after being refused, so the next one is DeviceID 1. That one
    // carries the serial made at i = 7 and gets slot 7 back, even with the tables full.
    sim.Plug(-1, kVid, 0x1004, "Quorlix Unit", "S999999", 1);
    EXPECT_EQ(OpenDevice(0), -2955);
    EXPECT_EQ(Tables().SlotCount(), 256);
    // A known serial number still finds its slot.
    sim.Plug(-1, kVid, 0x1004, "Quorlix Unit", "S100007", 1);
    EXPECT_EQ(OpenDevice(1), 0);
    int index = -1;
    EXPECT_EQ(GetDeviceIndexFromID(1, &index), 0);
    EXPECT_EQ(index, 7);
}

}  // namespace
}  // namespace calderix::test
