/*
 * Turns front-end settings such as coupling, terminal mode, impedance, IEPE and triggers into
 * register accesses that differ by model. Each setting function looks up the model of the
 * DeviceIndex, picks the branch of its model set and usually changes single bits by reading,
 * modifying and writing back a register. Coupling and terminal choices are also recorded in the
 * slot's DeviceSlotConfig, and trigger time-outs in the slot itself. IEPE ties settings together:
 * it needs AC coupling, and on models 12 and 18 a pseudo-differential terminal too. A call that
 * fails part way does not undo registers already written.
 */
#include "core/front_end.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include "core/calderix_app.h"
#include "core/device_tables.h"
#include "core/error_codes.h"
#include "core/error_table.h"
#include "core/gbk_texts.h"
#include "core/library.h"
#include "core/log.h"
#include "core/model_sets.h"
#include "core/pll.h"
#include "core/register_protocol.h"
#include "core/slot_access.h"

namespace calderix {
namespace {

// Two inputs with a register each, 0x0401 and 0x0402, and two outputs at 0x0404 and 0x0405.
constexpr ModelSet kPairModels{16, 28};
// One input register per channel, counting up from 0x0420. A model added here also needs its
// channel count in AiChannels, which otherwise gives 0.
constexpr ModelSet kMultiInput{27, 30, 31, 32, 35, 36};
// One output register per channel, counting up from 0x0404. Model 38 is in this set but not among
// the multi-input models.
constexpr ModelSet kMultiOutput{27, 30, 31, 32, 35, 36, 38};
// Model 34 has IEPE as well but stays out of this set, because its bits lie in other registers;
// the functions below test for it separately.
constexpr ModelSet kIepeModels{12, 18};
// These models switch coupling through the single register 0x0F2A.
constexpr ModelSet kSharedDcModels{1, 3, 4, 21};
constexpr ModelSet kAiTriggerModels{1, 3, 4, 16, 17, 21, 24, 25, 27, 28, 29, 30, 31, 32, 34, 35, 36};
constexpr ModelSet kAoTriggerModels{1, 3, 4, 16, 17, 21, 25, 27, 28, 29, 30, 31, 32, 34, 35, 36, 38};
// For these models ArmTrigger also sets up 0x0351, and for type 1 0x0330, before the mode
// register.
constexpr ModelSet kAiRangeTriggerModels{16, 27, 28, 30, 31, 32, 35, 36};
constexpr ModelSet kAoRangeTriggerModels{16, 27, 28, 30, 31, 32, 35, 36, 38};
// SetAoTriggerImpl skips the write to 0x0100 for these models.
constexpr ModelSet kLaneModels{17, 25};

constexpr uint16_t kCommit = 0x0400;
constexpr uint16_t kHfp = 0x0F19;
// From this board number on, models 12 and 18 use 0x0F21 in place of kHfp, and the coupling bits
// of channels 8 and up have the opposite sense.
constexpr int kLateIepeBoard = 0xB003;
// Up to and including this board number, model 34 takes inverted kHfp values.
constexpr int kLatePairBoard = 0x4001;

// The IEPE models' bits by channel.
constexpr int kIepeTerminalBit[16] = {0, 2, 7, 5, 8, 10, 15, 13, 8, 10, 15, 13, 0, 2, 7, 5};
// Bit numbers repeat because IepeRegister switches registers: channel 4 is bit 9 of 0x0401,
// channel 8 is bit 9 of 0x0402 and channel 12 is bit 1 of 0x0403.
constexpr int kIepeBit[16] = {1, 3, 6, 4, 9, 11, 14, 12, 9, 11, 14, 12, 1, 3, 6, 4};
// Channels 0 to 7 are in the low half of 0x0402 and channels 8 to 15 in the high half of 0x0403.
// The terminal and IEPE bits of channels 8 to 15 use the other halves, so the two tables must not
// overlap.
constexpr int kIepeCouplingBit[16] = {0, 1, 2, 3, 7, 6, 5, 4, 8, 9, 10, 11, 15, 14, 13, 12};
// Model 26's coupling bits in 0x0401.
constexpr int kGruvaneCouplingBit[8] = {4, 5, 6, 7, 3, 2, 1, 0};

// Model 5's IEPE bits: one copy per register for the whole process.
std::atomic<uint16_t> Model5Iepe2B{0};
std::atomic<uint16_t> Model5Iepe2C{0};

// The entry is not checked here; callers that add a channel number to an entry test the channel
// first.
void Record(int DeviceIndex, int entry, int value)
{
    SlotOf(DeviceIndex).DeviceSlotConfig[static_cast<std::size_t>(entry)] = value;
}

int Write(int DeviceIndex, uint16_t address, uint16_t value)
{
    return WriteRegisterInSlot(DeviceIndex, address, value);
}
int Read(int DeviceIndex, uint16_t address, uint16_t* value)
{
    return ReadRegisterInSlot(DeviceIndex, address, value);
}
int Commit(int DeviceIndex)
{
    return Write(DeviceIndex, kCommit, 2);
}

using Bits = std::initializer_list<std::pair<int, bool>>;

// Reads a register, sets the named bits and writes it back.
int ModifyBits(int DeviceIndex, uint16_t address, Bits bits)
{
    uint16_t word = 0;
    if (const int rc = Read(DeviceIndex, address, &word); rc != 0) return rc;
    uint8_t flags[16];
    WordToBitArray(word, flags);
    // Bits that are not named go back as they were read, which matters because several channels
    // and settings share a register.
    for (const auto& [bit, set] : bits) flags[bit] = set ? 1 : 0;
    return Write(DeviceIndex, address, BitArrayToWord(flags));
}

bool BitOf(uint16_t word, int bit)
{
    return ((word >> bit) & 1) != 0;
}

// Unlisted models give 0, so Within then rejects every channel.
int AiChannels(int model)
{
    switch (model) {
    case 27: return 24;
    case 30:
    case 35: return 8;
    case 31:
    case 32: return 16;
    case 36: return 4;
    case 12: return 16;
    case 18:
    case 34:
    case 26: return 8;
    case 16:
    case 28: return 2;
    default: return 0;
    }
}

// The default of 2 serves models 27, 32, 35 and 36 of the multi-output set; callers test the set
// first.
int AoChannels(int model)
{
    switch (model) {
    case 30:
    case 31: return 8;
    case 38: return 4;
    default: return 2;
    }
}

bool Within(int channel, int count)
{
    return channel >= 0 && channel < count;
}

// A failure with a detail text: LastErrorDetail, then the code.
int Detail(int code, const std::string& english, const std::string& chinese)
{
    SetLastErrorDetail(code, english.c_str(), chinese.c_str());
    return code;
}
// Shows the channel counted from 1, unlike ChannelIndexDetail, which shows the index itself:
// channel 16 reads "channel[17]" here and "index 16" there.
int ChannelDetail(int code, int channel)
{
    return Detail(code, ",please check channel[" + std::to_string(channel + 1) + "]",
                  GbkText(GbkTextId::CheckChannel, channel + 1));
}
int ChannelIndexDetail(int code, int channel)
{
    return Detail(code, ",please check channel index " + std::to_string(channel),
                  GbkText(GbkTextId::CheckChannelIndex, channel));
}
int TerminalModeDetail(int code)
{
    return Detail(code, ",please check terminal mode", GbkText(GbkTextId::CheckTerminalMode));
}

// The register of an IEPE model's terminal and IEPE bits.
uint16_t IepeRegister(int channel)
{
    return channel < 8 ? 0x0401 : channel < 12 ? 0x0402 : 0x0403;
}
uint16_t Model34PairRegister(int channel)
{
    // Two neighbouring channels share a register: 4 and 5 both give 0x0424, and 7 gives 0x0426.
    return static_cast<uint16_t>(0x0420 + 2 * (channel / 2));
}

// The IEPE bit of a channel (models 12, 18, 34); other models leave
// `state` alone.
int GetIepeState(int DeviceIndex, int channel, bool& state)
{
    const int model = ModelOf(DeviceIndex);
    // Success without touching `state`, so callers have to initialise it.
    if (!kIepeModels.Has(model) && model != 34) return 0;
    const int count = model == 12 ? 16 : 8;
    if (!Within(channel, count)) return ChannelIndexDetail(err::NoIepe, channel);
    uint16_t word = 0;
    if (model == 34) {
        if (const int rc = Read(DeviceIndex, Model34PairRegister(channel), &word); rc != 0) return rc;
        // The even channel of a pair has bit 0 and the odd one bit 7, so channel 5 is bit 7 of
        // 0x0424.
        state = BitOf(word, channel % 2 == 0 ? 0 : 7);
        return 0;
    }
    if (const int rc = Read(DeviceIndex, IepeRegister(channel), &word); rc != 0) return rc;
    state = BitOf(word, kIepeBit[channel]);
    return 0;
}

// Model 34: coupling (mode 0) and output terminal (mode 2).
int CheckIepeTerminal(int DeviceIndex, int value, int channel, int mode)
{
    if (mode == 0) {
        if (value > 1) return err::InvalidPara;
        if (!Within(channel, 8)) return ChannelDetail(err::AiCouplingChannel, channel);
        bool iepe = false;
        if (const int rc = GetIepeState(DeviceIndex, channel, iepe); rc != 0) return rc;
        const bool dc = value == 1;
        // Tested before anything is recorded or written, so a refused request leaves the device
        // and the record unchanged.
        if (iepe && dc) {
            return Detail(err::AiTerminalConfig,
                          ",channel[" + std::to_string(channel + 1) + "] should use AC couple mode when using IEPE",
                          GbkText(GbkTextId::AcCoupleWithIepe, channel + 1));
        }
        Record(DeviceIndex, slotcfg::InputCoupling + channel, value);
        // A set bit means AC: bit 1 for the even channel of the pair, bit 6 for the odd one.
        if (const int rc = ModifyBits(DeviceIndex, Model34PairRegister(channel), {{channel % 2 == 0 ? 1 : 6, !dc}});
            rc != 0) {
            return rc;
        }
        const bool early = BoardOf(DeviceIndex) <= kLatePairBoard;
        // The sense depends on the board: up to kLatePairBoard DC writes 0 and AC writes 3, later
        // boards take the reverse.
        const uint16_t hfp = early ? (dc ? 0 : 3) : (dc ? 3 : 0);
        if (const int rc = Write(DeviceIndex, kHfp, hfp); rc != 0) return rc;
        return Commit(DeviceIndex);
    }
    // From here on the outputs are meant: -1 selects both, 0 and 1 a single one.
    if (channel < -1 || channel > 1) return ChannelDetail(err::AoTerminalConfig, channel);
    if (value == 1) return TerminalModeDetail(err::AoNoRse);
    if (value == 2) return TerminalModeDetail(err::AoNoNrse);
    // Each remaining value other than kTerminalDifferential is treated as pseudo-differential.
    const bool pseudo = value != kTerminalDifferential;
    int rc;
    if (channel == -1) {
        rc = ModifyBits(DeviceIndex, 0x0F1E, {{2, pseudo}, {3, pseudo}});
    } else {
        rc = ModifyBits(DeviceIndex, 0x0F1E, {{channel == 0 ? 2 : 3, pseudo}});
    }
    if (rc != 0) return rc;
    // Both outputs share this one entry, so it holds the mode set last.
    Record(DeviceIndex, slotcfg::AoTerminalConfig, pseudo ? kTerminalPseudoDifferential : kTerminalDifferential);
    return Commit(DeviceIndex);
}

// The HFP bit of a pair-model channel (bit 0 channel 0, bit 1 channel 1).
int SetPairHfp(int DeviceIndex, int channel, bool ac)
{
    uint16_t hfp = 0;
    if (const int rc = Read(DeviceIndex, kHfp, &hfp); rc != 0) return rc;
    CX_INFO("Channel_AD_DC_Enable", "ChannelIndex[%d] Get HFP Value[%d]", channel, hfp);
    const uint16_t bit = static_cast<uint16_t>(1u << channel);
    // The other channel's bit is kept: with 1 in the register, AC on channel 1 gives 3, and DC on
    // channel 0 after that gives 2.
    const uint16_t wanted = ac ? static_cast<uint16_t>(hfp | bit) : static_cast<uint16_t>(hfp & ~bit);
    // Nothing is written when the bit already has the wanted value.
    if (wanted == hfp) return 0;
    CX_INFO("Channel_AD_DC_Enable", "%s ChannelIndex[%d] Set HFP Value[%d]", ac ? "AC" : "DC", channel, wanted);
    return Write(DeviceIndex, kHfp, wanted);
}

// Terminal bits 0 and 1 of an input register (pseudo-differential: 0, 1).
int SetInputTerminalBits(int DeviceIndex, uint16_t address, bool pseudo)
{
    return ModifyBits(DeviceIndex, address, {{0, !pseudo}, {1, pseudo}});
}

int RecordedTerminal(bool pseudo)
{
    return pseudo ? kTerminalPseudoDifferential : kTerminalDifferential;
}

// Decodes an input register's terminal bits (1, 0).
int DecodeInputTerminal(uint16_t word)
{
    // The reverse of SetInputTerminalBits. Both bits set or both clear is neither mode, and the
    // caller reports the -1 as ReadAiTerminal.
    const bool x = BitOf(word, 1), y = BitOf(word, 0);
    if (x && !y) return kTerminalPseudoDifferential;
    if (!x && y) return kTerminalDifferential;
    return -1;
}

int SetInputTerminal(int DeviceIndex, int model, int config, int channel)
{
    if (config < 0 || config > 4) return err::AiTerminalConfig;
    // Models 12 and 18 are left out here because their branch refuses configurations 1 and 2
    // itself, with a detail text.
    if (!kIepeModels.Has(model)) {
        if (config == 1) return err::AiNoRse;
        if (config == 2) return err::AiNoNrse;
    }
    const bool pseudo = config != kTerminalDifferential;
    if (kPairModels.Has(model)) {
        if (channel > 1 || channel < -1) {
            ReportLoadProblem(GbkText(GbkTextId::UnsupportedChannelInterface, channel).c_str());
            return err::InvalidPara;
        }
        for (int c = 0; c < 2; ++c) {
            // Channel -1 passes this test for both inputs; a single number skips the other one.
            if (channel != -1 && channel != c) continue;
            if (const int rc = SetInputTerminalBits(DeviceIndex, c == 0 ? 0x0401 : 0x0402, pseudo); rc != 0) return rc;
            Record(DeviceIndex, c == 0 ? slotcfg::AiTerminalConfig0 : slotcfg::AiTerminalConfig1,
                   RecordedTerminal(pseudo));
        }
        return 0;
    }
    if (kMultiInput.Has(model)) {
        const int count = AiChannels(model);
        if (channel != -1 && !Within(channel, count)) return ChannelDetail(err::AiTerminalConfig, channel);
        for (int c = 0; c < count; ++c) {
            if (channel != -1 && channel != c) continue;
            if (const int rc = SetInputTerminalBits(DeviceIndex, static_cast<uint16_t>(0x0420 + c), pseudo); rc != 0) {
                return rc;
            }
            // All channels of these models share the first entry, so it holds the mode set last,
            // whichever channel that was.
            Record(DeviceIndex, slotcfg::AiTerminalConfig0, RecordedTerminal(pseudo));
        }
        return 0;
    }
    if (kIepeModels.Has(model)) {
        // Unlike the branches above, -1 for all channels is not accepted here.
        if (!Within(channel, AiChannels(model))) return ChannelDetail(err::AiTerminalConfig, channel);
        if (config != 0 && config != 3 && config != 4) return TerminalModeDetail(err::AiTerminalConfig);
        bool iepe = false;
        if (const int rc = GetIepeState(DeviceIndex, channel, iepe); rc != 0) return rc;
        // The reverse order is covered by SetAiIepeImpl, which selects the pseudo-differential
        // terminal before it turns IEPE on.
        if (iepe && config == kTerminalDifferential) {
            return Detail(err::AiTerminalConfig,
                          ",channel[" + std::to_string(channel + 1) +
                              "] should use pseudo differential terminal mode when using IEPE",
                          GbkText(GbkTextId::PseudoDifferentialWithIepe, channel + 1));
        }
        // The bit is set for differential and cleared for pseudo-differential.
        if (const int rc = ModifyBits(DeviceIndex, IepeRegister(channel), {{kIepeTerminalBit[channel], !pseudo}});
            rc != 0) {
            return rc;
        }
        return Commit(DeviceIndex);
    }
    // Model 34 inputs also end here, so 0 is the one configuration they accept.
    return config == 0 ? 0 : err::AiDefaultTerminalOnly;
}

// `channel` matters for model 34 alone; the pair and multi-output models switch all their outputs
// together.
int SetOutputTerminal(int DeviceIndex, int model, int config, int channel)
{
    if (config < 0 || config > 4) return err::AoTerminalConfig;
    const bool pseudo = config != kTerminalDifferential;
    if (kPairModels.Has(model)) {
        uint16_t first = 0;
        // The word is not used further, but a failed read is returned ahead of the refusals of
        // configurations 1 and 2.
        if (const int rc = Read(DeviceIndex, 0x0404, &first); rc != 0) return rc;
        if (config == 1) return err::AoNoRse;
        if (config == 2) return err::AoNoNrse;
        for (const uint16_t address : {uint16_t{0x0404}, uint16_t{0x0405}}) {
            // Bits 2 and 14 mark pseudo-differential and bit 8 differential.
            // GetChannelTerminalConfigImpl decodes this pattern, so the two have to change
            // together.
            if (const int rc = ModifyBits(DeviceIndex, address, {{2, pseudo}, {8, !pseudo}, {14, pseudo}}); rc != 0) {
                return rc;
            }
            Record(DeviceIndex, slotcfg::AoTerminalConfig, RecordedTerminal(pseudo));
        }
        return 0;
    }
    if (kMultiOutput.Has(model)) {
        if (config == 1) return err::AoNoRse;
        if (config == 2) return err::AoNoNrse;
        for (int c = 0; c < AoChannels(model); ++c) {
            // Bits 2 and 5 mark pseudo-differential and bit 3 differential, the pattern the
            // read-back expects.
            if (const int rc = ModifyBits(DeviceIndex, static_cast<uint16_t>(0x0404 + c),
                                          {{2, pseudo}, {3, !pseudo}, {5, pseudo}});
                rc != 0) {
                return rc;
            }
            Record(DeviceIndex, slotcfg::AoTerminalConfig, RecordedTerminal(pseudo));
        }
        return 0;
    }
    if (model == 34) return CheckIepeTerminal(DeviceIndex, config, channel, 2);
    return config == 0 ? 0 : err::AoDefaultTerminalOnly;
}

// Impedance bits: the named bit of `choices` set, the others cleared.
int SetNamedBit(int DeviceIndex, uint16_t address, const int (&choiceBits)[4], int choice)
{
    uint16_t word = 0;
    if (const int rc = Read(DeviceIndex, address, &word); rc != 0) return rc;
    uint8_t flags[16];
    WordToBitArray(word, flags);
    for (const int bit : choiceBits) flags[bit] = 0;
    // With the bits {13, 12, 0, 1}, choice 2 sets bit 0 and leaves 13, 12 and 1 cleared. Choice 4
    // has no bit of its own and leaves all four cleared.
    if (choice >= 0 && choice < 4) flags[choiceBits[choice]] = 1;
    return Write(DeviceIndex, address, BitArrayToWord(flags));
}

int SetInputImpedanceBits(int DeviceIndex, uint16_t address, int choice)
{
    // Choice 1 sets bit 2 and choice 2 sets bit 3; other values clear both.
    return ModifyBits(DeviceIndex, address, {{2, choice == 1}, {3, choice == 2}});
}

// A trigger's time-out in whole milliseconds; false when it does not fit.
bool TriggerMilliseconds(double seconds, double extra, bool allowNegative, int& ms)
{
    if (!std::isfinite(seconds) || (!allowNegative && seconds < 0)) return false;
    // 2.5 seconds with an extra of 100 gives 2600; fractions of a millisecond are cut off.
    const double value = std::trunc(seconds * 1000 + extra);
    // This has to precede the cast, since converting a double outside the range of int is
    // undefined behaviour.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return false;
    ms = static_cast<int>(value);
    return true;
}

// Callers pass type 1 or 2 only. The mode register is written last, after the source registers of
// the ranged models are set.
int ArmTrigger(int DeviceIndex, int type, bool ranged, uint16_t modeRegister)
{
    if (ranged) {
        if (type == 1) {
            // Puts the register that SendInternalTriggerImpl raises to 1 back to 0 before arming.
            if (const int rc = Write(DeviceIndex, 0x0330, 0); rc != 0) return rc;
            if (const int rc = Write(DeviceIndex, 0x0351, 0); rc != 0) return rc;
        } else if (const int rc = Write(DeviceIndex, 0x0351, 1); rc != 0) {
            return rc;
        }
    }
    return Write(DeviceIndex, modeRegister, type == 1 ? 1 : 0x11);
}

}  // namespace

// Coupling 1 is DC and 0 is AC. Models without a branch here accept AC, which changes nothing, and
// refuse DC.
int ChannelAdDcEnableImpl(int DeviceIndex, int coupling, int channel)
{
    if (coupling > 1 || coupling < 0) return err::InvalidPara;
    const int model = ModelOf(DeviceIndex);
    const bool dc = coupling == 1;
    if (kIepeModels.Has(model)) {
        if (!Within(channel, AiChannels(model))) return ChannelDetail(err::AiCouplingChannel, channel);
        bool iepe = false;
        if (const int rc = GetIepeState(DeviceIndex, channel, iepe); rc != 0) return rc;
        if (iepe && dc) {
            return Detail(err::AiTerminalConfig,
                          ",channel[" + std::to_string(channel + 1) + "] should use AC couple mode when using IEPE",
                          GbkText(GbkTextId::AcCoupleWithIepe, channel + 1));
        }
        const bool late = BoardOf(DeviceIndex) >= kLateIepeBoard;
        // Normally a set bit means AC. On late boards channels 8 and up are reversed: DC on
        // channel 9 sets bit 9 of 0x0403 there and clears it on earlier boards.
        const bool bit = channel >= 8 && late ? dc : !dc;
        Record(DeviceIndex, slotcfg::InputCoupling + channel, coupling);
        // The split between the registers is at channel 8 here, not the three-way split of
        // IepeRegister.
        if (const int rc = ModifyBits(DeviceIndex, channel < 8 ? 0x0402 : 0x0403, {{kIepeCouplingBit[channel], bit}});
            rc != 0) {
            return rc;
        }
        // A whole word is written, with no bits for single channels: 0xFF for DC and 0 for AC.
        if (const int rc = Write(DeviceIndex, late ? 0x0F21 : kHfp, dc ? 0xFF : 0); rc != 0) return rc;
        return Commit(DeviceIndex);
    }
    if (model == 34) return CheckIepeTerminal(DeviceIndex, coupling, channel, 0);
    if (model == kGruvaneModelCode) {
        if (!Within(channel, 8)) return err::AiCouplingChannel;
        Record(DeviceIndex, slotcfg::InputCoupling + channel, coupling);
        // A set bit means AC; the bit order is not the channel order, so channel 0 is bit 4 and
        // channel 7 is bit 0.
        if (const int rc = ModifyBits(DeviceIndex, 0x0401, {{kGruvaneCouplingBit[channel], !dc}}); rc != 0) return rc;
        return Commit(DeviceIndex);
    }
    if (kMultiInput.Has(model)) {
        // A channel the model does not have is answered with success, and nothing is recorded or
        // written.
        if (!Within(channel, AiChannels(model))) return 0;
        Record(DeviceIndex, slotcfg::InputCoupling + channel, coupling);
        // Bit 4 set means AC. Channel 23 of model 27 is at 0x0437.
        if (const int rc = ModifyBits(DeviceIndex, static_cast<uint16_t>(0x0420 + channel), {{4, !dc}}); rc != 0) {
            return rc;
        }
        uint16_t hfp = 0;
        if (const int rc = Read(DeviceIndex, kHfp, &hfp); rc != 0) return rc;
        CX_INFO("Channel_AD_DC_Enable", "ChannelIndex[%d] Get HFP Value[%d]", channel, hfp);
        // One value for all channels, 0 for DC and 3 for AC, written only when it differs from
        // what was read.
        const uint16_t wanted = dc ? 0 : 3;
        if (hfp == wanted) return 0;
        CX_INFO("Channel_AD_DC_Enable", "%s ChannelIndex[%d] Set HFP Value[%d]", dc ? "DC" : "AC", channel, wanted);
        return Write(DeviceIndex, kHfp, wanted);
    }
    if (kPairModels.Has(model)) {
        if (channel != 0 && channel != 1) return 0;
        Record(DeviceIndex, slotcfg::InputCoupling + channel, coupling);
        if (const int rc = ModifyBits(DeviceIndex, channel == 0 ? 0x0401 : 0x0402, {{4, !dc}}); rc != 0) return rc;
        // Pair models have a kHfp bit for each channel, so only this channel's bit changes.
        return SetPairHfp(DeviceIndex, channel, !dc);
    }
    if (kSharedDcModels.Has(model)) {
        // The record of a channel outside the 64 of the slot's table
        // cannot be kept.
        if (!Within(channel, 64)) return err::AiCouplingChannel;
        Record(DeviceIndex, slotcfg::InputCoupling + channel, coupling);
        // The channel selects the record entry but not the register value: both low bits are
        // written together.
        return Write(DeviceIndex, 0x0F2A, dc ? 3 : 0);
    }
    return dc ? err::NoDcCouple : 0;
}

int SetChannelTerminalConfigImpl(int DeviceIndex, int direction, int config, int channel)
{
    const int model = ModelOf(DeviceIndex);
    return direction == 0 ? SetInputTerminal(DeviceIndex, model, config, channel)
                          : SetOutputTerminal(DeviceIndex, model, config, channel);
}

// Reads the terminal mode back from the registers and refreshes the slot's record. Models 12 and
// 18, whose inputs can be set, have no read-back here and answer ReadAiTerminal.
int GetChannelTerminalConfigImpl(int DeviceIndex, int direction, int* config)
{
    const int model = ModelOf(DeviceIndex);
    const bool input = direction == 0;
    const bool known = input ? kPairModels.Has(model) || kMultiInput.Has(model)
                             : kPairModels.Has(model) || kMultiOutput.Has(model) || model == 34;
    if (!known) {
        // On a model without read-back a null pointer gives success; on the others it gives
        // InvalidPara.
        if (config == nullptr) return 0;
        return input ? err::ReadAiTerminal : err::ReadAoTerminal;
    }
    if (config == nullptr) return err::InvalidPara;
    uint16_t word = 0;
    if (input) {
        const bool pair = kPairModels.Has(model);
        const uint16_t addresses[2] = {pair ? uint16_t{0x0401} : uint16_t{0x0420}, 0x0402};
        // Multi-input models are judged by channel 0 alone. For pair models both inputs are read
        // and recorded separately, and the value left in `config` is that of the second.
        for (int c = 0; c < (pair ? 2 : 1); ++c) {
            if (const int rc = Read(DeviceIndex, addresses[c], &word); rc != 0) return rc;
            const int value = DecodeInputTerminal(word);
            if (value < 0) return err::ReadAiTerminal;
            *config = value;
            Record(DeviceIndex, c == 0 ? slotcfg::AiTerminalConfig0 : slotcfg::AiTerminalConfig1, value);
        }
        return 0;
    }
    if (kPairModels.Has(model)) {
        for (const uint16_t address : {uint16_t{0x0404}, uint16_t{0x0405}}) {
            if (const int rc = Read(DeviceIndex, address, &word); rc != 0) return rc;
            const bool b2 = BitOf(word, 2), b8 = BitOf(word, 8), b14 = BitOf(word, 14);
            int value;
            // Bit 2 is not asked for here, while the differential pattern below requires it to be
            // clear.
            if (!b8 && b14) {
                value = kTerminalPseudoDifferential;
            } else if (!b2 && b8 && !b14) {
                value = kTerminalDifferential;
            } else {
                return err::ReadAoTerminal;
            }
            *config = value;
            Record(DeviceIndex, slotcfg::AoTerminalConfig, value);
        }
        return 0;
    }
    int value;
    if (model == 34) {
        if (const int rc = Read(DeviceIndex, 0x0F1E, &word); rc != 0) return rc;
        const bool b2 = BitOf(word, 2), b3 = BitOf(word, 3);
        // Both outputs must agree. When CheckIepeTerminal has switched just one of them, the mixed
        // bits have no single answer and give ReadAoTerminal.
        if (b2 && b3) {
            value = kTerminalPseudoDifferential;
        } else if (!b2 && !b3) {
            value = kTerminalDifferential;
        } else {
            return err::ReadAoTerminal;
        }
    } else {
        // Only output 0 is read, since SetOutputTerminal gives all outputs of these models the
        // same mode.
        if (const int rc = Read(DeviceIndex, 0x0404, &word); rc != 0) return rc;
        const bool b5 = BitOf(word, 5), b3 = BitOf(word, 3), b2 = BitOf(word, 2);
        if (b5 && !b3 && b2) {
            value = kTerminalPseudoDifferential;
        } else if (!b5 && b3 && !b2) {
            value = kTerminalDifferential;
        } else {
            return err::ReadAoTerminal;
        }
    }
    *config = value;
    Record(DeviceIndex, slotcfg::AoTerminalConfig, value);
    return 0;
}

// `choice` is a zero-based number whose meaning depends on the model. Every channel of the chosen
// direction gets the same setting, register by register.
int SetTerminalImpedanceImpl(int DeviceIndex, int direction, int choice)
{
    const int model = ModelOf(DeviceIndex);
    int rc = 0;
    if (direction == 0) {
        if (kPairModels.Has(model)) {
            for (const uint16_t address : {uint16_t{0x0401}, uint16_t{0x0402}}) {
                if ((rc = SetInputImpedanceBits(DeviceIndex, address, choice)) != 0) return rc;
            }
            return rc;
        }
        if (kMultiInput.Has(model)) {
            for (int c = 0; c < AiChannels(model); ++c) {
                if ((rc = SetInputImpedanceBits(DeviceIndex, static_cast<uint16_t>(0x0420 + c), choice)) != 0) {
                    return rc;
                }
            }
            return rc;
        }
        return choice == 0 ? 0 : err::AiNoImpedance;
    }
    if (model == 16) {
        static constexpr int kBits[4] = {13, 12, 0, 1};
        // Model 16 treats a choice outside 0 to 4 as 0, where models 28 and the multi-output set
        // return InvalidPara.
        const int named = choice >= 0 && choice <= 4 ? choice : 0;
        for (const uint16_t address : {uint16_t{0x0404}, uint16_t{0x0405}}) {
            if ((rc = SetNamedBit(DeviceIndex, address, kBits, named)) != 0) return rc;
        }
        return rc;
    }
    if (model == 28) {
        if (choice < 0 || choice > 1) return err::InvalidPara;
        for (const uint16_t address : {uint16_t{0x0404}, uint16_t{0x0405}}) {
            // Choice 0 sets bit 12; choice 1 is the state with all four bits clear.
            if ((rc = ModifyBits(DeviceIndex, address, {{12, choice == 0}, {13, false}, {0, false}, {1, false}})) !=
                0) {
                return rc;
            }
        }
        return rc;
    }
    if (kMultiOutput.Has(model)) {
        if (choice < 0 || choice > 4) return err::InvalidPara;
        static constexpr int kBits[4] = {8, 1, 0, 4};
        for (int c = 0; c < AoChannels(model); ++c) {
            if ((rc = SetNamedBit(DeviceIndex, static_cast<uint16_t>(0x0404 + c), kBits, choice)) != 0) return rc;
        }
        return rc;
    }
    return choice == 0 ? 0 : err::AoNoImpedance;
}

// Returns the impedances as one text in which each entry ends with a semicolon. `list` must have
// room for 256 bytes, the size given to snprintf. The values depend on the terminal mode in force,
// so ask again after changing it.
int GetTerminalImpedanceImpl(int DeviceIndex, int direction, int* count, char* list)
{
    // Leaves an empty text in `list` if the register read below fails; `count` is not written in
    // that case.
    std::memset(list, 0, 8);
    const int model = ModelOf(DeviceIndex);
    uint16_t address = 0;
    int bit = 0;
    bool whenSet = true;
    const char* set = nullptr;
    const char* clear = nullptr;
    if (direction == 0 && (model == 16 || kMultiInput.Has(model))) {
        address = model == 16 ? 0x0401 : 0x0420;
        // Bit 1 is the pseudo-differential bit of SetInputTerminalBits: set gives 100kohm as the
        // first entry, clear gives 200kohm.
        bit = 1;
        set = "100kohm;600ohm;300ohm;";
        clear = "200kohm;600ohm;300ohm;";
    } else if (direction == 0 && model == 28) {
        address = 0x0401;
        bit = 1;
        set = "100kohm;600ohm;";
        clear = "200kohm;600ohm;";
    } else if (direction != 0 && model == 16) {
        address = 0x0404;
        bit = 8;
        // Bit 8 is the differential bit, so here the `set` list applies while the bit is clear.
        whenSet = false;
        set = "20ohm;50ohm;75ohm;100ohm;600ohm;";
        clear = "40ohm;100ohm;150ohm;200ohm;600ohm;";
    } else if (direction != 0 && model == 28) {
        address = 0x0404;
        bit = 8;
        whenSet = false;
        set = "50ohm;600ohm;";
        clear = "100ohm;600ohm;";
    } else if (direction != 0 && kMultiOutput.Has(model)) {
        address = 0x0404;
        // Bit 5 is the pseudo-differential bit that SetOutputTerminal writes for these models.
        bit = 5;
        set = "20ohm;50ohm;75ohm;100ohm;600ohm;";
        clear = "40ohm;100ohm;150ohm;200ohm;600ohm;";
    } else {
        list[0] = '\0';
        *count = 0;
        return 0;
    }
    uint16_t word = 0;
    if (const int rc = Read(DeviceIndex, address, &word); rc != 0) return rc;
    // `set` is the list in force when the condition bit reads `whenSet`.
    const char* chosen = BitOf(word, bit) == whenSet ? set : clear;
    std::snprintf(list, 256, "%s", chosen);
    int n = 0;
    // Counts the semicolons, so "50ohm;600ohm;" gives 2.
    for (const char* p = chosen; *p != '\0'; ++p) n += *p == ';' ? 1 : 0;
    *count = n;
    return 0;
}

int SetAiIepeImpl(int DeviceIndex, int channel, int on)
{
    if (on > 1 || on < 0) return err::InvalidPara;
    const int model = ModelOf(DeviceIndex);
    const bool enable = on == 1;
    if (model == 4) {
        if (channel != 0 && channel != 1) return err::IepeChannel;
        uint16_t iepe = 0, dcBits = 0;
        if (const int rc = Read(DeviceIndex, 0x0F2B, &iepe); rc != 0) return rc;
        if (const int rc = Read(DeviceIndex, 0x0F2A, &dcBits); rc != 0) return rc;
        const auto bit = static_cast<uint16_t>(1u << channel);
        // DC coupling is taken off this channel before IEPE goes on. With 3 in 0x0F2A and channel
        // 1, 1 is written there, and bit 1 is then set in 0x0F2B.
        if (enable && (dcBits & bit) != 0) {
            if (const int rc = Write(DeviceIndex, 0x0F2A, static_cast<uint16_t>(dcBits & ~bit)); rc != 0) return rc;
        }
        return Write(DeviceIndex, 0x0F2B,
                     enable ? static_cast<uint16_t>(iepe | bit) : static_cast<uint16_t>(iepe & ~bit));
    }
    if (model == 5) {
        if (channel < 0 || channel > 3) return err::IepeChannel;
        // The registers are not read; the new word comes from the process-wide copies. Channel 3
        // is bit 1 of the copy for 0x0F2C.
        std::atomic<uint16_t>& copy = channel < 2 ? Model5Iepe2B : Model5Iepe2C;
        const auto bit = static_cast<uint16_t>(1u << (channel % 2));
        // fetch_or and fetch_and return the value before the change, so the same operation is
        // applied again to get the word to write.
        const uint16_t value = enable ? static_cast<uint16_t>(copy.fetch_or(bit) | bit)
                                      : static_cast<uint16_t>(copy.fetch_and(static_cast<uint16_t>(~bit)) & ~bit);
        return Write(DeviceIndex, channel < 2 ? 0x0F2B : 0x0F2C, value);
    }
    if (kIepeModels.Has(model) || model == 34) {
        if (!Within(channel, AiChannels(model))) return ChannelIndexDetail(err::NoIepe, channel);
        if (enable) {
            // AC coupling and the terminal come first, and IEPE is turned on only after both
            // succeed. Turning IEPE off leaves coupling and terminal as they are.
            if (const int rc = ChannelAdDcEnableImpl(DeviceIndex, 0, channel); rc != 0) return rc;
            // SetInputTerminal accepts nothing but 0 for model 34.
            const int config = model == 34 ? 0 : kTerminalPseudoDifferential;
            if (const int rc = SetChannelTerminalConfigImpl(DeviceIndex, 0, config, channel); rc != 0) return rc;
        }
        int rc;
        if (model == 34) {
            rc = ModifyBits(DeviceIndex, Model34PairRegister(channel), {{channel % 2 == 0 ? 0 : 7, enable}});
        } else {
            rc = ModifyBits(DeviceIndex, IepeRegister(channel), {{kIepeBit[channel], enable}});
        }
        if (rc != 0) return rc;
        return Commit(DeviceIndex);
    }
    return enable ? err::NoIepe : 0;
}

int SetAiTriggerImpl(int DeviceIndex, int type, double timeoutSeconds)
{
    const int model = ModelOf(DeviceIndex);
    if (!kAiTriggerModels.Has(model)) return type == 0 ? 0 : err::NoAiTrigger;
    // Any type other than 1 and 2 disarms the trigger; the time-out is neither checked nor stored.
    if (type != 1 && type != 2) return Write(DeviceIndex, 0x0230, 0);
    int ms = 0;
    // Adds 100 ms to the requested time, so 1 second is stored as 1100. A negative time is
    // refused.
    if (!TriggerMilliseconds(timeoutSeconds, 100, false, ms)) return err::InvalidPara;
    if (const int rc = ArmTrigger(DeviceIndex, type, kAiRangeTriggerModels.Has(model), 0x0230); rc != 0) return rc;
    // Stored only after arming succeeded, so a failure keeps the earlier time-out.
    SlotOf(DeviceIndex).AiXferTimeoutMs = ms;
    return 0;
}

int SetAoTriggerImpl(int DeviceIndex, int type, double timeoutSeconds)
{
    const int model = ModelOf(DeviceIndex);
    if (!kAoTriggerModels.Has(model)) return type == 0 ? 0 : err::NoAoTrigger;
    int ms = 0;
    const bool arming = type == 1 || type == 2;
    // Negative times are allowed for outputs because the minimum below replaces them. The check
    // runs before the first register write.
    if (arming && !TriggerMilliseconds(timeoutSeconds, 0, true, ms)) return err::InvalidPara;
    if (type != 0 && !kLaneModels.Has(model)) (void)Write(DeviceIndex, 0x0100, 0);
    if (!arming) return Write(DeviceIndex, 0x0130, 0);
    if (const int rc = ArmTrigger(DeviceIndex, type, kAoRangeTriggerModels.Has(model), 0x0130); rc != 0) return rc;
    // The time-out is at least 2 seconds: both -1 and 0.5 seconds give 2000, while 3 seconds gives
    // 3000.
    SlotOf(DeviceIndex).AoXferTimeoutMs = ms < 2000 ? 2000 : ms;
    return 0;
}

int SendInternalTriggerImpl(int DeviceIndex)
{
    // Writing 0 first makes the following 1 a change even when an earlier call left the register
    // at 1.
    if (const int rc = Write(DeviceIndex, 0x0330, 0); rc != 0) return rc;
    return Write(DeviceIndex, 0x0330, 1);
}

int ZelmotModeSwitchImpl(int DeviceIndex, int mode)
{
    // Checked before the model, so a mode above 1 gives InvalidPara on every model.
    if (mode > 1) return err::InvalidPara;
    if (ModelOf(DeviceIndex) != 29) return err::NoModeSwitch;
    (void)Write(DeviceIndex, 0x0F2B, static_cast<uint16_t>(mode));
    return 0;
}

}  // namespace calderix
