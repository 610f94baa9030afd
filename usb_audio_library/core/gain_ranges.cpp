/*
 * Turns a requested signal level into a hardware gain range, records the choice in the device
 * slot's configuration and writes it to the range registers. Output levels arrive either directly
 * or as the RMS of a sample block; both routes pick a range, copy the matching calibration
 * coefficient into the working set and then update the register, so both calibration sets must be
 * loaded first. The output routes share one remembered level across devices and channels, so
 * earlier calls can influence a choice near a bound. Input levels select a pattern or flag bits,
 * and a final write of 2 to register 0x0400 follows each fixed range change.
 */
#include "core/gain_ranges.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/channels.h"
#include "core/error_codes.h"
#include "core/model_sets.h"
#include "core/pll.h"
#include "core/register_protocol.h"
#include "core/slot_access.h"
#include "core/stream_common.h"

namespace calderix {
namespace {

constexpr ModelSet kPairModels{16, 28};
constexpr ModelSet kRelayModels{16, 27, 28, 30, 31, 32, 34, 35, 36, 38};
constexpr ModelSet kMultiInput{27, 30, 31, 32, 35, 36};
constexpr int kLateBoard = 0x4001;

// One process-wide value for every device and channel.
std::atomic<double> LastOutputLevel{0.0};

// Upper bounds of the output ranges in millivolts (range r: the previous
// bound <= level < bound r); the differential table doubles them.
constexpr double kNormalBounds[12] = {19.29999999,   34.29999999,   60.89999999,   108.39999999,
                                      191.89999999,  339.89999999,  605.89999999,  1076.89999999,
                                      1914.89999999, 3399.89999999, 5999.89999999, 10610};
constexpr double kDifferentialBounds[12] = {38.59999999,   68.59999999,   121.79999999,   216.79999999,
                                            383.79999999,  679.79999999,  1211.79999999,  2153.79999999,
                                            3829.79999999, 6799.79999999, 11999.79999999, 21220};
// SetOutputRange masks these with 0x8EF8, so the 0x6004 part that the entries have in common never
// reaches the register: 0x6214 contributes only 0x0210.
constexpr uint16_t kPairWords[12] = {0x6204, 0x6404, 0x6804, 0x6004, 0x6214, 0x6414,
                                     0x6814, 0x6014, 0x6224, 0x6424, 0x6824, 0x6024};
constexpr uint16_t kMultiWords[12] = {0x0200, 0x0400, 0x0800, 0x0000, 0x4200, 0x4400,
                                      0x4800, 0x4000, 0x2200, 0x2400, 0x2800, 0x2000};
// Input range patterns, written to bits 5 to 9.
constexpr uint16_t kPatterns[7] = {0x0240, 0x0140, 0x0040, 0x00C0, 0x0020, 0x00A0, 0x0080};
// Eight bounds make seven ranges. GetAiAutoGainImpl also indexes this table, so changing a value
// alters both the selection and the reported range.
constexpr double kPairInputBounds[8] = {0, 0.32, 1, 3.2, 10, 32, 100, 160};
constexpr double kMultiInputBounds[7] = {0, 0.314, 1.13, 3.4, 10.75, 34, 110};
// Indexed by channel, 0 to 7; gives that channel's bit in register 0x0401.
constexpr int kGruvaneRangeBit[8] = {12, 13, 14, 15, 11, 10, 9, 8};

int Write(int DeviceIndex, uint16_t address, uint16_t value)
{
    return WriteRegisterInSlot(DeviceIndex, address, value);
}

// The entry is a base index plus a channel and is not checked here, so callers must validate the
// channel first.
void Record(int DeviceIndex, int entry, int value)
{
    SlotOf(DeviceIndex).DeviceSlotConfig[static_cast<std::size_t>(entry)] = value;
}

int OutputChannelLimit(int model)
{
    switch (model) {
    case 38: return 4;
    case 30:
    case 31: return 8;
    default: return 2;
    }
}

int InputChannelLimit(int model)
{
    switch (model) {
    case 27: return 24;
    case 30:
    case 35:
    case 26:
    case 34: return 8;
    case 31:
    case 32: return 16;
    case 36: return 4;
    default: return 2;
    }
}

// The offset of the differential coefficient set in AoCoefficientsBase.
int DifferentialOffset(int model, int board)
{
    // Normal coefficients take 12 entries per channel, so a nonzero offset skips the whole normal
    // block: 24 for two channels, 48 for the four of model 38, 96 for the eight of model 30. An
    // offset of 0 makes differential ranges reuse the normal coefficients.
    switch (model) {
    case 16:
    case 28: return board > kLateBoard ? 24 : 0;
    case 30: return 96;
    case 38: return 48;
    case 32:
    case 35:
    case 36: return 24;
    default: return 0;
    }
}

// The hysteresis against the last level: within 0.1 the larger is used.
// The level passed in is kept whatever the selection gives.
double WithHysteresis(double level)
{
    // The raw level is stored, not the raised one, so the hold lasts a single step. After 19.35, a
    // level of 19.28 is treated as 19.35 and stays in the second normal range; a repeated 19.28
    // then compares with itself and drops to the first. The unit is the caller's: millivolts from
    // SetOutputRange, volts from SetOutputRangeTwoStep.
    const double last = LastOutputLevel.exchange(level);
    return std::fabs(level - last) <= 0.1 ? std::max(level, last) : level;
}

// The output working coefficient of a channel from the base set.
bool TakeCoefficient(int DeviceIndex, int channel, long long position)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    // Each pointer is loaded once, so the size checks and the copy work on the same set even if
    // the slot is given another one meanwhile.
    const CalibrationPtr base = slot.AoCoefficientsBase.load();
    const CalibrationPtr working = slot.AoCoefficients.load();
    // The base set is indexed by channel and range together, the working set by channel alone. A
    // negative channel is not caught here; callers exclude it beforehand.
    if (!base || !working || position < 0 || position >= static_cast<long long>(base->size()) ||
        channel >= static_cast<int>(working->size())) {
        return false;
    }
    stream::WriteEntry(*working, static_cast<std::size_t>(channel),
                       stream::ReadEntry(*base, static_cast<std::size_t>(position)));
    return true;
}

// Models 16, 28 and the multi-channel models; level in millivolts.
int SetOutputRange(int DeviceIndex, double level, int channel, int apply)
{
    const int model = ModelOf(DeviceIndex);
    const bool pair = kPairModels.Has(model);
    const double used = WithHysteresis(level);
    if (channel < 0 || channel >= OutputChannelLimit(model)) return err::AoGainChannel;
    const bool differential = ConfigOf(DeviceIndex, slotcfg::AoTerminalConfig) == 3;
    const double* bounds = differential ? kDifferentialBounds : kNormalBounds;
    int range = -1;
    // The ranges join without gaps, so a level from 0 up to the last bound finds exactly one. 100
    // mV gives range 3 with the normal bounds (60.9 to 108.4) but range 2 with the differential
    // ones (68.6 to 121.8).
    for (int r = 0; r < 12; ++r) {
        const double lower = r == 0 ? 0.0 : bounds[r - 1];
        if (lower <= used && used < bounds[r]) {
            range = r;
            break;
        }
    }
    const int entry = slotcfg::OutputLevel + channel;
    if (range < 0) {
        // Valid settings are 0 to 23, so -1 matches none of them and the next valid level cannot
        // take the unchanged-setting shortcut below.
        Record(DeviceIndex, entry, -1);
        return err::AoGainValue;
    }
    // For example, channel 1 with range 3 in differential mode on model 38 reads entry 12 + 3 + 48
    // = 63.
    const long long position =
        channel * 12LL + range + (differential ? DifferentialOffset(model, BoardOf(DeviceIndex)) : 0);
    if (!TakeCoefficient(DeviceIndex, channel, position)) return err::TimingPara;
    // Differential settings are 12 to 23, so a change of terminal configuration counts as a new
    // setting even when the range number stays the same.
    const int setting = differential ? range + 12 : range;
    // The coefficient has already been copied, so this shortcut skips only the record and the
    // register. Models 16 and 28 do not take it.
    if (!pair && ConfigOf(DeviceIndex, entry) == setting) return 0;
    Record(DeviceIndex, entry, setting);
    if (apply != 1) return 0;
    const auto address = static_cast<uint16_t>(0x0404 + channel);
    uint16_t word = 0;
    if (const int rc = ReadRegisterInSlot(DeviceIndex, address, &word); rc != 0) return rc;
    // In each branch the two masks are complements: the first keeps the register's other bits, the
    // second admits only the range bits. A change to one mask needs the matching change to the
    // other.
    const uint16_t merged = pair ? static_cast<uint16_t>((word & 0x7107) | (kPairWords[range] & 0x8EF8))
                                 : static_cast<uint16_t>((word & 0x013F) | (kMultiWords[range] & 0xFEC0));
    return Write(DeviceIndex, address, merged);
}

// Model 34; level in volts.
int SetOutputRangeTwoStep(int DeviceIndex, double level, int channel)
{
    const double used = WithHysteresis(level);
    if (channel != 0 && channel != 1) return err::AoGainChannel;
    int range;
    // Upper bounds are inclusive here, so exactly 5 V stays in range 0. A level of zero has no
    // range, unlike in SetOutputRange.
    if (used > 0 && used <= 5) {
        range = 0;
    } else if (used > 5 && used <= 10) {
        range = 1;
    } else {
        return err::AoGainValue;
    }
    const bool differential = ConfigOf(DeviceIndex, slotcfg::AoTerminalConfig) == 3;
    // This model's base set holds two entries per channel, normal in 0 to 3 and differential in 4
    // to 7: channel 1, range 1, differential reads 2 + 1 + 4 = 7.
    if (!TakeCoefficient(DeviceIndex, channel, channel * 2LL + range + (differential ? 4 : 0))) return err::TimingPara;
    uint16_t word = 0;
    if (const int rc = ReadRegisterInSlot(DeviceIndex, 0x0F1E, &word); rc != 0) return rc;
    // Both channels share this register, one bit each; set selects the range up to 10 V, clear the
    // one up to 5 V.
    const auto bit = static_cast<uint16_t>(1u << channel);
    return Write(DeviceIndex, 0x0F1E,
                 range == 1 ? static_cast<uint16_t>(word | bit) : static_cast<uint16_t>(word & ~bit));
}

// The output calibration the selection copies from.
bool OutputCalibrationLoaded(int DeviceIndex)
{
    // An early check only: TakeCoefficient loads both pointers again and repeats the test before
    // copying.
    DeviceSlot& slot = SlotOf(DeviceIndex);
    return slot.AoCoefficients.load() && slot.AoCoefficientsBase.load();
}

// Writes an input range pattern into bits 5 to 9, then the commit.
int WritePattern(int DeviceIndex, uint16_t address, int pattern)
{
    // The pattern must be 0 to 6, as it is not checked here. A failed read or write returns before
    // the commit.
    uint16_t word = 0;
    if (const int rc = ReadRegisterInSlot(DeviceIndex, address, &word); rc != 0) return rc;
    const auto merged = static_cast<uint16_t>((word & ~0x03E0) | (kPatterns[pattern] & 0x03E0));
    if (const int rc = Write(DeviceIndex, address, merged); rc != 0) return rc;
    return Write(DeviceIndex, 0x0400, 2);
}

// The range i with bounds[i] <= level < bounds[i + 1] among `count`.
int FindRange(const double* bounds, int count, double level)
{
    // Reads bounds[count], so the table needs count + 1 entries. A level below the first bound, or
    // at or above the last, gives -1.
    for (int i = 0; i < count; ++i) {
        if (bounds[i] <= level && level < bounds[i + 1]) return i;
    }
    return -1;
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

int DaGainControlImpl(int DeviceIndex, int channel, double level)
{
    const int model = ModelOf(DeviceIndex);
    if (!kRelayModels.Has(model)) return err::AoGainModel;
    if (!OutputCalibrationLoaded(DeviceIndex)) return err::TimingPara;
    // Model 34 works in volts; the other path needs millivolts, so 0.1 becomes 100.
    if (model == 34) return SetOutputRangeTwoStep(DeviceIndex, level, channel);
    return SetOutputRange(DeviceIndex, level * 1000, channel, 1);
}

int DaRelayControlImpl(int DeviceIndex, int layout, double** rows, int channelCount, int samplesPerChannel, int apply)
{
    const int model = ModelOf(DeviceIndex);
    if (!kRelayModels.Has(model)) return err::NoLevelSetting;
    if (!OutputCalibrationLoaded(DeviceIndex)) return err::TimingPara;
    const int n = std::min(AoChannelCount(DeviceIndex), channelCount);
    // Layout 1 reads only rows[0], so the other row pointers are checked just for the remaining
    // layouts.
    if (rows == nullptr || (n > 0 && layout == 1 && rows[0] == nullptr)) return err::InvalidPara;
    for (int i = 0; i < n && layout != 1; ++i) {
        if (rows[i] == nullptr) return err::InvalidPara;
    }
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        for (int s = 0; s < samplesPerChannel; ++s) {
            // Layout 1 holds the channels one after another behind a single leading element that
            // is skipped: with 100 samples per channel, channel 1 starts at index 101. Otherwise
            // each channel has its own row, read from index 0.
            const double x = layout == 1 ? rows[0][1 + static_cast<long long>(i) * samplesPerChannel + s] : rows[i][s];
            sum += x * x;
        }
        const double rms = samplesPerChannel > 0 ? std::sqrt(sum / samplesPerChannel) : 0.0;
        const int rc = model == 34 ? SetOutputRangeTwoStep(DeviceIndex, rms, i)
                                   : SetOutputRange(DeviceIndex, rms * 1000, i, apply);
        // Stops at the first failure; channels already handled keep their new ranges.
        if (rc != 0) return rc;
    }
    return 0;
}

int AdGainControlImpl(int DeviceIndex, int channel, double level, int fixed)
{
    const int model = ModelOf(DeviceIndex);
    const int board = BoardOf(DeviceIndex);
    if (kPairModels.Has(model)) {
        if (channel != 0 && channel != 1) return err::AiGainChannel;
        // The level is not used in this case. Register 0x0410 carries no channel number, so the
        // write is the same for either channel.
        if (fixed == 0) {
            Record(DeviceIndex, slotcfg::InputRange + channel, 0);
            return Write(DeviceIndex, 0x0410, 0x12);
        }
        if (const int rc = Write(DeviceIndex, 0x0410, 0); rc != 0) return rc;
        Pause(50);
        // Recorded before the lookup, so a level outside the table leaves 1 here rather than the
        // previous range.
        Record(DeviceIndex, slotcfg::InputRange + channel, 1);
        // A negative value makes GetAiAutoGainImpl return an error until a range from 0 to 6 is
        // stored.
        Record(DeviceIndex, slotcfg::InputRangeInEffect + channel, -2);
        // The seventh range, 100 to 160, exists only on model 16 with a board above 0x4001;
        // elsewhere a level of 100 or more is refused.
        const int ranges = model == 16 && board > kLateBoard ? 7 : 6;
        const int i = FindRange(kPairInputBounds, ranges, level);
        if (i < 0) return err::AiGainValue;
        Record(DeviceIndex, slotcfg::InputRange + channel, i + 1);
        return WritePattern(DeviceIndex, channel == 0 ? 0x0401 : 0x0402, i);
    }
    if (kMultiInput.Has(model)) {
        if (fixed == 0) {
            if (channel < 0 || channel > 63) return err::AiGainChannel;
            Record(DeviceIndex, slotcfg::InputRange + channel, 0);
            return Write(DeviceIndex, 0x0410, 0x12);
        }
        if (channel < 0 || channel >= InputChannelLimit(model)) return err::AiGainChannel;
        if (const int rc = Write(DeviceIndex, 0x0410, 0); rc != 0) return rc;
        Pause(50);
        Record(DeviceIndex, slotcfg::InputRangeInEffect + channel, -2);
        Record(DeviceIndex, slotcfg::InputRange + channel, 1);
        const int i = FindRange(kMultiInputBounds, 6, level);
        if (i < 0) return err::AiGainValue;
        const bool halves = model == 32 || model == 35 || model == 36;
        // These models use only the odd patterns, so neighbouring table ranges merge into three.
        // Levels 2 and 5 give i = 2 and i = 3; both use pattern 3 and are recorded as range 2.
        const int pattern = halves ? (i % 2 == 0 ? i + 1 : i) : i;
        Record(DeviceIndex, slotcfg::InputRange + channel, halves ? i / 2 + 1 : i + 1);
        return WritePattern(DeviceIndex, static_cast<uint16_t>(0x0420 + channel), pattern);
    }
    if (model == 34 || model == kGruvaneModelCode) {
        if (channel < 0 || channel > 7) return err::AiGainChannel;
        Record(DeviceIndex, slotcfg::InputRangeInEffect + channel, -2);
        Record(DeviceIndex, slotcfg::InputRange + channel, 1);
        // These bounds hold lower < level <= upper.
        static constexpr double kThree[4] = {0, 1, 5, 10};
        static constexpr double kTwo[3] = {0, 5, 16};
        const double* bounds = model == 34 ? kThree : kTwo;
        const int count = model == 34 ? 3 : 2;
        int i = -1;
        for (int r = 0; r < count; ++r) {
            if (bounds[r] < level && level <= bounds[r + 1]) {
                i = r;
                break;
            }
        }
        if (i < 0) return err::AiGainValue;
        Record(DeviceIndex, slotcfg::InputRange + channel, i + 1);
        uint16_t word = 0;
        uint16_t address;
        if (model == 34) {
            // Two neighbouring channels share a register: channels 2 and 3 both use 0x0422. The
            // word is therefore read first and only this channel's flags, plus flag 15, are
            // changed.
            address = static_cast<uint16_t>(0x0420 + 2 * (channel / 2));
            if (const int rc = ReadRegisterInSlot(DeviceIndex, address, &word); rc != 0) return rc;
            uint8_t flags[16];
            WordToBitArray(word, flags);
            const int high = channel % 2 == 0 ? 2 : 5, low = channel % 2 == 0 ? 3 : 4;
            // The lowest range sets the low flag, the highest sets the high flag, and the middle
            // one clears both.
            flags[high] = i == 2 ? 1 : 0;
            flags[low] = i == 0 ? 1 : 0;
            flags[15] = 0;
            word = BitArrayToWord(flags);
        } else {
            address = 0x0401;
            if (const int rc = ReadRegisterInSlot(DeviceIndex, address, &word); rc != 0) return rc;
            const auto bit = static_cast<uint16_t>(1u << kGruvaneRangeBit[channel]);
            // One register serves all eight channels, so the other bits must survive. The bit is
            // set for levels above 5 and cleared up to 5; channel 0 uses bit 12.
            word = i == 1 ? static_cast<uint16_t>(word | bit) : static_cast<uint16_t>(word & ~bit);
        }
        if (const int rc = Write(DeviceIndex, address, word); rc != 0) return rc;
        return Write(DeviceIndex, 0x0400, 2);
    }
    return err::AiGainModel;
}

int GetAiAutoGainImpl(int DeviceIndex, int channel, int* range)
{
    *range = -3;
    if (channel < 0 || channel >= AiChannelCount(DeviceIndex)) return err::InvalidPara;
    static constexpr ModelSet kAuto{16, 27, 28, 30, 31, 32, 35, 36};
    // Other models return 0 with the range left at -3, so success alone does not mean that a range
    // was reported.
    if (!kAuto.Has(ModelOf(DeviceIndex))) return 0;
    if (channel > 63) return err::InvalidPara;
    const int r = ConfigOf(DeviceIndex, slotcfg::InputRangeInEffect + channel);
    // Keeps r + 1 inside the bounds table and rejects the -2 that AdGainControlImpl stores. An
    // accepted r reports its upper bound: 3 gives 10.
    if (r < 0 || r > 6) return err::InvalidPara;
    *range = static_cast<int>(kPairInputBounds[r + 1]);
    return 0;
}

}  // namespace calderix
