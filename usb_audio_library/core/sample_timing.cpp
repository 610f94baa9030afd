/*
 * Works out how many packets a transfer carries and how long it may take, and sets the sample
 * clock of one device slot. DaqTimingImpl holds the slot's rate lock throughout, loads the
 * calibration, sizes the block and then branches by model to fixed rates, a 48 MHz divider or the
 * general path. The general path compares a marker register with the value written after the last
 * clock setup, settles the request against the rates recorded for both directions, and programs
 * the clock if none of them already covers it. A register access that fails ends the call with its
 * code.
 */
#include "core/sample_timing.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "core/calibration_memory.h"
#include "core/channels.h"
#include "core/device_tables.h"
#include "core/error_codes.h"
#include "core/library.h"
#include "core/log.h"
#include "core/model_sets.h"
#include "core/pll.h"
#include "core/register_protocol.h"
#include "core/slot_access.h"

namespace calderix {
namespace {

// Models for which the input direction also writes a rate class to register 0x0F1D.
constexpr ModelSet kInputRangeSet{16, 27, 28, 30, 31, 32, 34, 35, 36};
// Models whose running clock is read back first, so that a rate already close enough is left
// alone.
constexpr ModelSet kReadBackSet{3, 4, 11, 12, 16, 18, 21, 22, 23, 24, 27, 28, 30, 31, 32, 34, 35, 36, 37, 38, 40, 41};
// This set and the next pick the last argument of SetRateRange when the clock is kept. They do not
// overlap, and both lie within kReadBackSet, the one branch that uses them.
constexpr ModelSet kRangeWordSetA{16, 28};
constexpr ModelSet kRangeWordSetB{27, 30, 31, 32, 34, 35, 36, 38};

// WriteMarker stores kMarker here once a clock is settled. Any other value read later means the
// rates recorded in the tables no longer count.
constexpr uint16_t kMarkerRegister = 0x0FFF;
constexpr uint16_t kMarker = 0x41F8;
// Fits the 16-bit packet fields of the slot, so the casts on storing lose nothing.
constexpr int kMaxPackets = 12000;
constexpr int kDefaultPackets = 256;

int Write(int DeviceIndex, uint16_t address, uint16_t value)
{
    return WriteRegisterInSlot(DeviceIndex, address, value);
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// True for the listed models and for codes outside 1 to 41. DaqTimingImpl then returns 0 after
// giving the sample count, without programming anything or writing the actual rate.
bool NoTiming(int model)
{
    static constexpr ModelSet kSet{2, 6, 7, 8, 9, 10, 14, 20, 33};
    return kSet.Has(model) || model < 1 || model > 41;
}

// trunc(samples / rate * 1000 + extra) as an int; false when it does not fit.
bool TimeoutMs(int samplesPerBlock, double rate, double extra, int& ms)
{
    // For example, 4800 samples at 48000 with 1000 extra give 100 + 1000 = 1100 ms.
    const double value = std::trunc(static_cast<double>(samplesPerBlock) / rate * 1000 + extra);
    // Checked before the cast, because converting an infinite or oversized double to int is
    // undefined. A zero rate ends here as infinity or NaN.
    if (!std::isfinite(value) || value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        return false;
    }
    ms = static_cast<int>(value);
    return true;
}

bool UsableRate(double rate)
{
    // NaN fails the first comparison, so zero, negative, infinite and NaN rates are all refused.
    return rate > 0 && std::isfinite(rate);
}

int SetWritePPX(int DeviceIndex, int& packets)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    // The packet count must not change under a running output stream.
    if (slot.AoRunning) return err::OutputStreaming;
    if (packets <= 0 || packets > kMaxPackets) {
        CX_ERROR("SetWritePPX", "DeviceIndex[%d] WritePktPerXfer is set to [%d],but no valid for default PPX[%d]",
                 DeviceIndex, packets, kDefaultPackets);
        // The count is a reference, so the caller's variable takes the default too.
        packets = kDefaultPackets;
    }
    slot.WritePktPerXfer = static_cast<uint16_t>(packets);
    CX_INFO("SetWritePPX", "DeviceID[%d] WritePktPerXfer is set to [%d]", DeviceIndex, packets);
    return 0;
}

// Does not look at AiRunning itself; its callers check that before calling.
void SetReadPPX(int DeviceIndex, long long packets)
{
    const int stored = StoredPacketCount(packets);
    SlotOf(DeviceIndex).ReadPktPerXfer = static_cast<uint16_t>(stored);
    CX_INFO("SetReadPPX", "DeviceIndex[%d] ReadPktPerXfer is set to [%d]", DeviceIndex, stored);
}

int WriteMarker(int DeviceIndex)
{
    return Write(DeviceIndex, kMarkerRegister, kMarker);
}

// The clock the unit runs now (read-back set): F x M1/D1 x M2/D2 / K / 256.
int ReadRunningRate(int DeviceIndex, int model, double& rate)
{
    int d1 = 0, m1 = 0, d2 = 0, m2 = 0;
    if (const int rc = Get_D_M(DeviceIndex, 0, &d1, &m1); rc != 0) return rc;
    if (const int rc = Get_D_M(DeviceIndex, 1, &d2, &m2); rc != 0) return rc;
    uint16_t n = 0;
    if (const int rc = ReadRegisterInSlot(DeviceIndex, 0x101C, &n); rc != 0) return rc;
    // A register value of 0 means no division, otherwise the divider is twice the value: 3 gives
    // 6.
    const double k = n == 0 ? 1.0 : 2.0 * n;
    // A zero divider gives a rate of 0, which no positive request matches, so SetClock goes on to
    // program the clock. Otherwise, if the reference times both ratios is 98.304 and n is 1, the
    // rate is 98.304 / 2 / 256 x 1000000 = 192000.
    rate = d1 == 0 || d2 == 0 ? 0.0 : PllReferenceMHz(model) * m1 / d1 * m2 / d2 / k / 256 * 1000000;
    CX_INFO("DAQ_Timing", "Get Current SampleRate[%02f]", rate);
    return 0;
}

// Model 1: six fixed rates, chosen by the request.
struct FixedRate {
    double rate;
    uint16_t index;
};
// Picks the lowest fixed rate that is not below the request: 30000 gives 51200. Requests above
// 102400 get 102400, and 3200 or less gets 3200.
FixedRate PickFixedRate(double r)
{
    if (r > 51200) return {102400, 0};
    if (r > 25600) return {51200, 1};
    if (r > 12800) return {25600, 2};
    if (r > 6400) return {12800, 3};
    if (r > 3200) return {6400, 4};
    return {3200, 5};
}

int FixedRateTiming(int DeviceIndex, int direction, double rate, int samplesPerBlock, int packets, double* actualRate)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const FixedRate pick = PickFixedRate(rate);
    *actualRate = pick.rate;
    int t = 0;
    if (!TimeoutMs(samplesPerBlock, pick.rate, 500, t)) t = std::numeric_limits<int>::max();
    // Short blocks are raised to two seconds: 1024 samples at 51200 give 20 + 500 = 520, stored as
    // 2000.
    if (t < 2000) t = 2000;
    if (direction == 1) {
        slot.AoXferTimeoutMs = t;
        if (const int rc = SetWritePPX(DeviceIndex, packets); rc != 0) return rc;
        if (const int rc = Write(DeviceIndex, 0x101C, pick.index); rc != 0) return rc;
        Pause(30);
        return 0;
    }
    slot.AiXferTimeoutMs = t;
    if (slot.AiRunning) return err::InputStreaming;
    SetReadPPX(DeviceIndex, packets);
    // The three converter registers are written in this order, with the rate index going to
    // register 1; the first failure stops the sequence.
    for (const auto& [address, value] :
         {std::pair<uint16_t, uint16_t>{7, 2}, std::pair<uint16_t, uint16_t>{1, pick.index},
          std::pair<uint16_t, uint16_t>{4, 35}}) {
        if (const int rc = WriteAdcRegister(DeviceIndex, address, value); rc != 0) return rc;
    }
    // Register 0x0F25 goes to 0 and then to 1 after the converter registers are set, so the order
    // of these writes matters.
    if (const int rc = Write(DeviceIndex, 0x0F25, 0); rc != 0) return rc;
    if (const int rc = Write(DeviceIndex, 0x0F25, 1); rc != 0) return rc;
    Pause(30);
    return 0;
}

int DividerTiming(int DeviceIndex, int direction, double rate, int samplesPerBlock, int packets, double* actualRate)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    // Runs before the rate is checked; a zero rate just gives infinity here and is refused below.
    const double divider = std::trunc(48000000 / rate);
    int t = 0;
    // The 16-bit register holds divider - 1.
    if (!UsableRate(rate) || !TimeoutMs(samplesPerBlock, rate, 1000, t) || divider < 1 || divider > 65536) {
        return err::SampleRateNotSupported;
    }
    *actualRate = rate;
    // The check above keeps the divider within 1 to 65536, so the word fits 16 bits: 48000 gives
    // 1000 and the word 999.
    const auto word = static_cast<uint16_t>(static_cast<int>(divider) - 1);
    if (direction == 1) {
        if (const int rc = SetWritePPX(DeviceIndex, packets); rc != 0) return rc;
        slot.AoXferTimeoutMs = t < 2000 ? 2000 : t;
        if (const int rc = Write(DeviceIndex, 0x0134, word); rc != 0) return rc;
        return Write(DeviceIndex, 0x0135, 0);
    }
    if (slot.AiRunning) return err::InputStreaming;
    SetReadPPX(DeviceIndex, packets);
    // Stored as computed, without the 2000 ms floor that output gets.
    slot.AiXferTimeoutMs = t;
    if (const int rc = Write(DeviceIndex, 0x0234, word); rc != 0) return rc;
    return Write(DeviceIndex, 0x0235, 0);
}

// Sets the clock for a request the arbitration has recorded.
int SetClock(int DeviceIndex, int model, double rate, double* actualRate)
{
    DeviceTables& t = Tables();
    const auto i = static_cast<std::size_t>(DeviceIndex);
    if (kReadBackSet.Has(model)) {
        double running = 0;
        if (const int rc = ReadRunningRate(DeviceIndex, model, running); rc != 0) return rc;
        // A request within two percent of the running clock keeps it: at 48000, anything from
        // 47040 to 48960. The caller is then told the running rate, not the requested one.
        if (0.98 * running <= rate && rate <= 1.02 * running) {
            CX_INFO("DAQ_Timing", "Skip Sample Set Rate!");
            t.ActualSampleRate[i] = running;
            *actualRate = running;
            // The range still has to follow the request although the clock is untouched, so it is
            // set for the models that need it before the marker is written.
            int rc = 0;
            if (kRangeWordSetA.Has(model)) {
                rc = SetRateRange(DeviceIndex, rate, 0x0C00);
            } else if (kRangeWordSetB.Has(model)) {
                rc = SetRateRange(DeviceIndex, rate, 0x0000);
            }
            if (rc != 0) return rc;
            return WriteMarker(DeviceIndex);
        }
    }
    // These two models get no clock programming here: 17 reports the request as it came, 25
    // reports 48000 whatever was asked.
    if (model == 17 || model == 25) {
        const double fixed = model == 17 ? rate : 48000.0;
        *actualRate = fixed;
        t.ActualSampleRate[i] = fixed;
        return WriteMarker(DeviceIndex);
    }
    double actual = 0;
    if (const int rc = SetSampleRate(DeviceIndex, rate, &actual); rc != 0) return rc;
    *actualRate = actual;
    // The marker follows a successful SetSampleRate, and the actual rate is recorded last, so a
    // failure in either leaves the earlier recorded value in place.
    if (const int rc = WriteMarker(DeviceIndex); rc != 0) return rc;
    t.ActualSampleRate[i] = actual;
    if (model == 24) Pause(50);
    return 0;
}

// The rate arbitration of the general models, then the clock.
int ArbitrateRate(int DeviceIndex, int direction, int model, double rate, double* actualRate)
{
    // Output and input share one clock, so they must agree on the rate. A recorded rate of -1
    // means none; it cannot clash with a request, since GeneralTiming refuses negative rates.
    // Comparisons are exact, so 48000 and 48000.5 disagree.
    DeviceTables& t = Tables();
    const auto i = static_cast<std::size_t>(DeviceIndex);
    std::atomic<double>& own = direction == 1 ? t.AoSampleRate[i] : t.AiSampleRate[i];
    std::atomic<double>& other = direction == 1 ? t.AiSampleRate[i] : t.AoSampleRate[i];
    const double ao = t.AoSampleRate[i], ai = t.AiSampleRate[i];
    // Both directions already hold a rate, so nothing is changed: the request either equals both
    // or is refused. The actual rate is reported in either case.
    if (ao != -1 && ai != -1) {
        *actualRate = t.ActualSampleRate[i];
        if (rate == ao && rate == ai) {
            CX_INFO("DAQ_Timing", "AO & AI SampleRate consistent");
            return 0;
        }
        CX_ERROR("DAQ_Timing", "AO & AI SampleRate inconsistent");
        return err::RatesInconsistent;
    }
    // The other direction has already set the clock to this rate, so it is enough to record the
    // request.
    if (other == rate) {
        own = rate;
        *actualRate = t.ActualSampleRate[i];
        return 0;
    }
    if (other != -1) {
        CX_ERROR("DAQ_Timing", "AO & AI SampleRate inconsistent");
        return err::RatesInconsistent;
    }
    // Here the other direction holds no rate, but the last clock request was the same, so the
    // clock is not programmed again.
    if (t.DaqSampleRate[i] == rate) {
        own = rate;
        *actualRate = t.ActualSampleRate[i];
        return 0;
    }
    own = rate;
    t.DaqSampleRate[i] = rate;
    CX_INFO("DAQ_Timing", "Set DAQ SampleRate[%.2f]", rate);
    const int rc = SetClock(DeviceIndex, model, rate, actualRate);
    if (rc != 0) {
        // Forget the request, so that a retry programs the clock again.
        t.DaqSampleRate[i] = -1;
        own = -1;
    }
    return rc;
}

int GeneralTiming(int DeviceIndex, int direction, int model, double rate, int samplesPerBlock, int packets,
                  double* actualRate)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    int t = 0;
    if (!UsableRate(rate) || !TimeoutMs(samplesPerBlock, rate, 1000, t)) return err::SampleRateNotSupported;
    if (t < 2000) t = 2000;
    if (direction == 1) {
        slot.AoXferTimeoutMs = t;
        if (const int rc = SetWritePPX(DeviceIndex, packets); rc != 0) return rc;
    } else {
        slot.AiXferTimeoutMs = t;
        if (slot.AiRunning) return err::InputStreaming;
        SetReadPPX(DeviceIndex, packets);
        if (kInputRangeSet.Has(model)) {
            // The limits belong to the lower class: 48000 gives 0, 96000 gives 1, and anything
            // above gives 2.
            const uint16_t rateClass = rate > 96000 ? 2 : rate > 48000 ? 1 : 0;
            if (const int rc = Write(DeviceIndex, 0x0F1D, rateClass); rc != 0) return rc;
        }
    }
    uint16_t marker = 0;
    if (const int rc = ReadRegisterInSlot(DeviceIndex, kMarkerRegister, &marker); rc != 0) return rc;
    if (marker != kMarker) {
        DeviceTables& tables = Tables();
        const auto i = static_cast<std::size_t>(DeviceIndex);
        // With all three set to -1, ArbitrateRate finds no match and has to go through SetClock
        // instead of relying on rates from before the marker was lost.
        tables.DaqSampleRate[i] = -1;
        tables.AoSampleRate[i] = -1;
        tables.AiSampleRate[i] = -1;
    }
    return ArbitrateRate(DeviceIndex, direction, model, rate, actualRate);
}

}  // namespace

long long PacketsForSamples(long long samplesPerBlock, int DeviceIndex, int direction)
{
    // A direction other than 0 or 1 counts as no channels, which ends as the minimum of one
    // packet.
    const long long ch = direction == 1   ? AoChannelCount(DeviceIndex)
                         : direction == 0 ? AiChannelCount(DeviceIndex)
                                          : 0;
    long long packets;
    if (SlotOf(DeviceIndex).ModelCode == kGruvaneModelCode) {
        const long long p = BulkPacketSize(DeviceIndex, direction);
        // Samples take 2 bytes on this model and the packet size comes from the endpoint. Without
        // an endpoint the result is 1, which avoids dividing by zero.
        packets = p > 0 ? samplesPerBlock * ch * 2 / p : 1;
    } else {
        // Four bytes per sample in packets of 512: 1024 samples on 8 channels give 64 packets. The
        // division rounds down, so 100 samples on one channel give 0, raised to 1 below.
        packets = samplesPerBlock * ch * 4 / 512;
    }
    return packets < 1 ? 1 : packets;
}

long long SamplesForPackets(long long packets, int direction, int DeviceIndex)
{
    const long long ch = direction == 1   ? AoChannelCount(DeviceIndex)
                         : direction == 0 ? AiChannelCount(DeviceIndex)
                                          : 0;
    if (ch <= 0) return 0;
    if (SlotOf(DeviceIndex).ModelCode == kGruvaneModelCode) {
        return packets * BulkPacketSize(DeviceIndex, direction) / 2 / ch;
    }
    // The reverse of the sizing above, as 512 bytes hold 128 samples of 4 bytes: 64 packets on 8
    // channels give 1024 samples each. A raised count shows here, so 100 samples on one channel
    // come back as 128.
    return packets * 128 / ch;
}

int StoredPacketCount(long long packets)
{
    // A count out of range is replaced, not limited: 12001 becomes 256, not 12000.
    return packets >= 1 && packets <= kMaxPackets ? static_cast<int>(packets) : kDefaultPackets;
}

int BulkPacketSize(int DeviceIndex, int direction)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    const bool gruvane = slot.ModelCode == kGruvaneModelCode;
    // Bit 7 of a USB endpoint address marks the input direction, hence 0x81 and 0x86 against 0x01
    // and 0x02.
    const uint8_t address = direction == 1 ? (gruvane ? 0x01 : 0x02) : (gruvane ? 0x81 : 0x86);
    // Held while the device pointer is tested and its endpoint read, so other holders of the
    // slot's register lock cannot interfere in between.
    std::lock_guard reg(Tables().RegisterLock[static_cast<std::size_t>(DeviceIndex)]);
    usb::BulkEndpoint* ep = slot.USBDevice ? slot.USBDevice->BulkEndPt(address) : nullptr;
    return ep == nullptr ? 0 : ep->MaxPacketSize();
}

int DaqTimingImpl(int DeviceIndex, int direction, double sampleRate, int samplesPerBlock, double* actualRate,
                  int* actualSamples)
{
    DeviceSlot& slot = SlotOf(DeviceIndex);
    // Keeps output and input calls on the same slot apart, so the recorded rates and the clock
    // change together.
    std::lock_guard rate(Tables().RateLock[static_cast<std::size_t>(DeviceIndex)]);
    if (direction != 0 && direction != 1) return err::TimingPara;
    // Only negative codes stop the call; a positive one is let through.
    if (const int rc = LoadCalibration(DeviceIndex, direction); rc < 0) return rc;
    const int model = slot.ModelCode;
    // Checked before sizing, because PacketsForSamples would hide a missing endpoint behind a
    // count of 1.
    if (model == kGruvaneModelCode && BulkPacketSize(DeviceIndex, direction) <= 0) {
        return direction == 1 ? err::NoBulkOut : err::NoBulkIn;
    }
    const int packets = StoredPacketCount(PacketsForSamples(samplesPerBlock, DeviceIndex, direction));
    // Computed from the stored count rather than from the request, so the caller learns the block
    // size after rounding or after the fallback to 256 packets.
    const long long samples = SamplesForPackets(packets, direction, DeviceIndex);
    *actualSamples = static_cast<int>(std::min<long long>(samples, std::numeric_limits<int>::max()));
    if (model == 1) return FixedRateTiming(DeviceIndex, direction, sampleRate, samplesPerBlock, packets, actualRate);
    if (model == kGruvaneModelCode) {
        return DividerTiming(DeviceIndex, direction, sampleRate, samplesPerBlock, packets, actualRate);
    }
    if (NoTiming(model)) return 0;
    return GeneralTiming(DeviceIndex, direction, model, sampleRate, samplesPerBlock, packets, actualRate);
}

}  // namespace calderix
