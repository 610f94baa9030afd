/*
 * Turns board settings into 16-bit register writes through the slot layer, and reads dividers and
 * rates back. The OnSide setters and SetEnableImpl take a DeviceIndex; the other board functions
 * map a DeviceID to one first. In a sequence of register accesses the first non-zero code ends it,
 * and earlier writes stay in place. ZavrinSetSampleRateImpl is the long path: it checks its
 * arguments, reads port factors, derives dividers, and only then programs PLLs, ratio words and
 * divider registers. ClearMemoryByPidImpl stands apart and touches no board.
 */
#include "core/audio_board.h"

#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/c_locale.h"
#include "core/device_tables.h"
#include "core/error_codes.h"
#include "core/file_log.h"
#include "core/gbk_texts.h"
#include "core/log.h"
#include "core/pll.h"
#include "core/register_protocol.h"
#include "core/slot_access.h"

namespace calderix {
namespace {

int Write(int DeviceIndex, uint16_t address, uint16_t value)
{
    return WriteRegisterInSlot(DeviceIndex, address, value);
}
int Read(int DeviceIndex, uint16_t address, uint16_t* value)
{
    return ReadRegisterInSlot(DeviceIndex, address, value);
}

// The input side's register, or the output side's 0x10 above it.
uint16_t OnSide(int side, uint16_t input)
{
    return static_cast<uint16_t>(side == 0 ? input : input + 0x10);
}

// A port-format write with its two Calderix.log lines.
int FormatWrite(int DeviceIndex, const char* name, uint16_t address, uint16_t value)
{
    AppendFileLog(FormatC("%s unAddr = %d", name, address));
    AppendFileLog(FormatC("%s unWriteData = %d", name, value));
    return Write(DeviceIndex, address, value);
}

// The DeviceIndex of a DeviceID, with the Calderix.log line when it has none.
int IndexOrLog(int DeviceID)
{
    const int index = GetDeviceIndexByStructure(DeviceID);
    if (index < 0) AppendFileLog(FormatC("nDeviceIndex : %d", index));
    return index;
}

// Loads one ratio unit, whose registers start at 0x1E10 + unit, so units 0 and 16 do not overlap.
// Offset 0x0C gets 0, 1, 0; the mode and the 48-bit word follow while offset 0 holds 0, and a 1
// then a 0 at offset 0 close the sequence.
int WriteFrequencyRatioRegs(int DeviceIndex, uint16_t unit, int mode, uint64_t word)
{
    const auto at = [unit](uint16_t offset) { return static_cast<uint16_t>(0x1E10 + unit + offset); };
    for (const uint16_t v : {0, 1, 0}) {
        if (const int rc = Write(DeviceIndex, at(0x0C), v); rc != 0) return rc;
    }
    if (const int rc = Write(DeviceIndex, at(0), 0); rc != 0) return rc;
    if (const int rc = Write(DeviceIndex, at(1), static_cast<uint16_t>(mode & 0x7F)); rc != 0) return rc;
    // Low word first: 0x4401000000 goes out as 0x0000, 0x0100 and 0x0044 at offsets 4, 5 and 6.
    for (uint16_t i = 0; i < 3; ++i) {
        if (const int rc =
                Write(DeviceIndex, at(static_cast<uint16_t>(4 + i)), static_cast<uint16_t>(word >> (16 * i)));
            rc != 0) {
            return rc;
        }
    }
    if (const int rc = Write(DeviceIndex, at(0), 1); rc != 0) return rc;
    return Write(DeviceIndex, at(0), 0);
}

int WriteFrequencyRatio(int DeviceIndex, uint16_t unit, double reference, double target)
{
    // The constant is 2^48, so the word is target / reference as a 48-bit fraction, rounded to
    // nearest. A target of 50 MHz against 200 MHz is 1/4, or 2^46, and the top register gets
    // 0x4000. The ratio has to stay below 1 to fit the three registers.
    const auto word = static_cast<uint64_t>(281474976710656.0 * (target / reference) + 0.5);
    return WriteFrequencyRatioRegs(DeviceIndex, unit, 2, word);
}

// One port of model 17: its clock and dividers.
struct Port {
    bool present = false;
    double rate = 0, ratio = 0;
    uint16_t f1 = 0, f2 = 0;
    double generated = 0;
    int bclk = 1, mclk = 1;
};

int ReadPort(int DeviceIndex, bool input, Port& p)
{
    if (const int rc = Read(DeviceIndex, input ? 0x0222 : 0x0122, &p.f1); rc != 0) return rc;
    return Read(DeviceIndex, input ? 0x1102 : 0x1112, &p.f2);
}

// The dividers of a port; false when the quotient has a fraction.
bool PortDividers(Port& p)
{
    // At rate 48000 with f1 = 31 and f2 = 1, b is 48000 * 32 * 2 = 3072000. A ratio of 256 makes m
    // 12288000, so bclk is 4 and mclk 1; a ratio of 32 makes m 1536000, so bclk is 1 and mclk 2.
    const double b = p.rate * (p.f1 + 1.0) * (p.f2 + 1.0);
    const double m = p.rate * p.ratio;
    double q;
    if (m > b) {
        q = m / b;
        p.bclk = static_cast<int>(q);
        p.mclk = 1;
        p.generated = m;
    } else {
        q = b / m;
        p.bclk = 1;
        p.mclk = static_cast<int>(q);
        p.generated = b;
    }
    const float single = static_cast<float>(q);
    return std::isfinite(single) && single == std::trunc(single);
}

bool UsableClock(double v)
{
    return v > 0 && std::isfinite(v);
}

}  // namespace

int SetBitDepthOnSide(int DeviceIndex, int side, int bits)
{
    // A slot check, where the sibling setters test only the sign, because the next line indexes
    // the slot's own storage. The depth is stored before the write, so it stays recorded even when
    // the write fails.
    if (!Tables().IsSlot(DeviceIndex)) return err::DeviceIndexNotFound;
    SlotOf(DeviceIndex).DeviceSlotConfig[side != 0 ? slotcfg::AoBitDepth : slotcfg::AiBitDepth] = bits;
    return FormatWrite(DeviceIndex, "BitDepth", OnSide(side, 0x0402), WordLessOne(bits));
}

int SetWordWidthOnSide(int DeviceIndex, int side, int width)
{
    if (DeviceIndex < 0) {
        CX_ERROR("SetWordWidth", "New USBDevice DeviceIndex[%d] Error", DeviceIndex);
        return err::DeviceIndexNotFound;
    }
    return FormatWrite(DeviceIndex, "WordWidth", OnSide(side, 0x0403), WordLessOne(width));
}

int SetMsbFirstOnSide(int DeviceIndex, int side, int msbFirst)
{
    if (DeviceIndex < 0) return err::DeviceIndexNotFound;
    // The register holds the inverse: msbFirst 1 writes 0 and 0 writes 1.
    return FormatWrite(DeviceIndex, "MSB", OnSide(side, 0x0404), static_cast<uint16_t>((msbFirst ^ 1) & 0xFF));
}

int SetDivOnSide(int DeviceIndex, int side, int divider)
{
    if (DeviceIndex < 0) return err::DeviceIndexNotFound;
    return FormatWrite(DeviceIndex, "Div", OnSide(side, 0x1400), WordLessOne(divider));
}

int SetFrameAndDataSyncOnSide(int DeviceIndex, int side, int sync)
{
    if (DeviceIndex < 0) return err::DeviceIndexNotFound;
    // 17 is 0x11, so a sync value of 0 to 15 lands in both halves of the low byte; 1 becomes 0x11.
    return FormatWrite(DeviceIndex, "Sync", OnSide(side, 0x1401), static_cast<uint16_t>(sync * 17));
}

int SetEnableImpl(int DeviceIndex, int side, int value)
{
    if (DeviceIndex < 0) {
        CX_ERROR("SetEnable", "New USBDevice DeviceIndex[%d] Error", DeviceIndex);
        return err::DeviceIndexNotFound;
    }
    if (side != 1) return err::InvalidPara;
    CX_INFO("SetEnable", "unAddr = %d", 256);
    CX_INFO("SetEnable", "unWriteData = %d", value);
    return Write(DeviceIndex, 0x0100, static_cast<uint16_t>(value));
}

int SetRoutingInfo(bool analog, int DeviceID, int side, int leftA, int leftB, int leftC, int rightA, int rightB,
                   int rightC)
{
    const int index = GetDeviceIndexByStructure(DeviceID);
    if (index < 0) return err::DeviceIndexNotFound;
    if (side != 0 && side != 1) return err::InvalidPara;
    // Subtracting 17 takes 1 from a and 1 from b, which count from one, while c counts from zero.
    // With a in 1 to 16, b in 1 to 4 and c in 0 to 3 each has its own bits: 2, 1, 1 gives 2 + 16 +
    // 64 - 17 = 65, or 0x41.
    const auto sideValue = [](int a, int b, int c) { return static_cast<uint16_t>(a + 16 * b + 64 * (c % 256) - 17); };
    const uint16_t left = sideValue(leftA, leftB, leftC);
    const uint16_t right = sideValue(rightA, rightB, rightC);
    const auto word = static_cast<uint16_t>(left + 256 * right);
    const uint16_t address = OnSide(side, analog ? 0x0400 : 0x0401);
    AppendFileLog(FormatC("%s unAddr = %d", analog ? "Analog" : "Optical", address));
    AppendFileLog(FormatC("nLeftValue val = %d", left));
    AppendFileLog(FormatC("nRightValue val = %d", right));
    AppendFileLog(FormatC("unWriteData = %d", word));
    return Write(index, address, word);
}

int SetChannelParaImpl(int DeviceID)
{
    const int index = IndexOrLog(DeviceID);
    if (index < 0) return err::DeviceIndexNotFound;
    const int n = ConfigOf(index, slotcfg::AoChannelsPerLane);
    // A count of zero or less is logged and returned as it stands, before a register is written.
    if (n <= 0) {
        AppendFileLog(GbkText(GbkTextId::ChannelCount, n));
        return n;
    }
    AppendFileLog(FormatC("Channel Count unAddr = %d", 0x0124));
    AppendFileLog(FormatC("Channel Count unWriteData = %d", n - 1));
    if (const int rc = Write(index, 0x0124, WordLessOne(n)); rc != 0) return rc;
    int rc;
    // With 8 channels both sides get divider 4, then sync 1, bit depth 24, word width 32 and MSB
    // first. The chain stops at the first non-zero rc.
    if ((rc = SetDivOnSide(index, 1, n / 2)) != 0 || (rc = SetDivOnSide(index, 0, n / 2)) != 0 ||
        (rc = SetFrameAndDataSyncOnSide(index, 0, 1)) != 0 || (rc = SetFrameAndDataSyncOnSide(index, 1, 1)) != 0 ||
        (rc = SetBitDepthOnSide(index, 0, 24)) != 0 || (rc = SetBitDepthOnSide(index, 1, 24)) != 0 ||
        (rc = SetWordWidthOnSide(index, 0, 32)) != 0 || (rc = SetWordWidthOnSide(index, 1, 32)) != 0 ||
        (rc = SetMsbFirstOnSide(index, 0, 1)) != 0 || (rc = SetMsbFirstOnSide(index, 1, 1)) != 0) {
        return rc;
    }
    return 0;
}

int ZavrinSetSampleRateImpl(int DeviceID, bool input, double inputRate, double inputRatio, bool output,
                            double outputRate, double outputRatio, int highSpeed)
{
    const int index = IndexOrLog(DeviceID);
    if (index < 0) return err::DeviceIndexNotFound;
    // A rate or ratio that is not a positive number has no clock.
    if ((input && (!UsableClock(inputRate) || !UsableClock(inputRatio))) ||
        (output && (!UsableClock(outputRate) || !UsableClock(outputRatio)))) {
        return err::InvalidPara;
    }
    Port in{input, inputRate, inputRatio};
    Port out{output, outputRate, outputRatio};
    if (input) {
        if (const int rc = ReadPort(index, true, in); rc != 0) return rc;
    }
    if (output) {
        if (const int rc = ReadPort(index, false, out); rc != 0) return rc;
    }
    double reference = 0;
    // Without an input port to compute from, the reference is the 32-bit value that
    // GetFrameAndBitRateImpl gives as the input bit rate.
    if (!input) {
        uint16_t low = 0, high = 0;
        if (const int rc = Read(index, 0x1200, &low); rc != 0) return rc;
        if (const int rc = Read(index, 0x1201, &high); rc != 0) return rc;
        reference = static_cast<double>(static_cast<uint32_t>(high) << 16 | low);
    }
    // PortDividers fills the ports as it checks them, so it has to run before reference is taken
    // from in. Running it ahead of the first register write also keeps a rejected rate from
    // changing the board.
    if ((input && !PortDividers(in)) || (output && !PortDividers(out))) return err::InvalidPara;
    if (input) reference = in.generated / in.bclk;
    const bool fast = reference > 15000000 && highSpeed != 0;

    int rc;
    if ((rc = Write(index, 0x1010, 1)) != 0) return rc;
    PllSolution s;
    // The arguments are constants, so the M and D factors do not depend on the requested rates;
    // those enter through the ratio words and dividers further down.
    if (!Zavrin_CalDouble_M_D(20000000, 24.576, 0.01, s)) return err::NoMD;
    for (int pll = 0; pll < 2; ++pll) {
        for (const PllRegisterWord& w : BuildPllWordsLinear(pll == 0 ? s.D1 : s.D2, pll == 0 ? s.M1 : s.M2)) {
            if ((rc = Write(index, 0x101F, static_cast<uint16_t>(pll))) != 0) return rc;
            if ((rc = PLLWriteReg(index, w.value, w.mask, w.address)) != 0) return rc;
        }
    }
    // A divider of 1 is coded as 0, others as half: 2 as 1, 8 as 4.
    if ((rc = Write(index, 0x101C, static_cast<uint16_t>(s.logicDivider == 1 ? 0 : s.logicDivider >> 1))) != 0) {
        return rc;
    }
    if (fast) {
        if ((rc = Write(index, 0x101F, 2)) != 0) return rc;
        // Half the reference period in nanoseconds, rounded: 24576000 Hz has a period of 40.69 ns,
        // so p is 20. Fast mode needs more than 15 MHz, which keeps p at 33 or below and 2 * p - 8
        // within the 6-bit mask; the max stops it from going negative.
        const auto p = static_cast<uint16_t>(static_cast<long long>(1000000000.0 / reference * 0.5 + 0.5));
        if ((rc = PLLWriteReg(index, static_cast<uint16_t>(std::max(2 * p - 8, 0)), 63, 9)) != 0) return rc;
        // 65 is 64 + 1, so p sits in bits 0 to 5 and again in bits 6 to 11: 20 gives 1300.
        const auto v = static_cast<uint16_t>(p * 65);
        if ((rc = PLLWriteReg(index, v, 4095, 8)) != 0) return rc;
        if ((rc = PLLWriteReg(index, v, 4095, 20)) != 0) return rc;
    }
    if ((rc = Write(index, 0x1010, 0)) != 0 || (rc = Write(index, 0x0000, 4)) != 0 ||
        (rc = Write(index, 0x0000, 0)) != 0 || (rc = Write(index, 0x1115, fast ? 1 : 0)) != 0) {
        return rc;
    }
    // Both units first get a fixed word in mode 7; the mode 2 writes below replace it only for the
    // ports selected.
    for (const uint16_t unit : {uint16_t{0}, uint16_t{16}}) {
        if ((rc = WriteFrequencyRatioRegs(index, unit, 7, 0x4401000000ULL)) != 0) return rc;
    }
    if (input && (rc = WriteFrequencyRatio(index, 0, 200000000, in.generated)) != 0) return rc;
    if (output && (rc = WriteFrequencyRatio(index, 16, 200000000, out.generated)) != 0) return rc;
    if (input) {
        // Dividers are stored less one, so 4 is written as 3; ZavrinGetDividersImpl adds the one
        // back.
        if ((rc = Write(index, 0x1108, static_cast<uint16_t>(in.bclk - 1))) != 0) return rc;
        if ((rc = Write(index, 0x1109, static_cast<uint16_t>(in.mclk - 1))) != 0) return rc;
    }
    if (output) {
        if ((rc = Write(index, 0x1118, static_cast<uint16_t>(out.bclk - 1))) != 0) return rc;
        if ((rc = Write(index, 0x1119, static_cast<uint16_t>(out.mclk - 1))) != 0) return rc;
    }
    return 0;
}

int ZavrinGetDividersImpl(int DeviceID, bool input, short* bclkDivider, short* mclkDivider)
{
    const int index = IndexOrLog(DeviceID);
    if (index < 0) return err::DeviceIndexNotFound;
    uint16_t b = 0, m = 0;
    if (const int rc = Read(index, input ? 0x1108 : 0x1118, &b); rc != 0) return rc;
    // The outputs are set after both reads succeed, so a failure leaves them untouched.
    if (const int rc = Read(index, input ? 0x1109 : 0x1119, &m); rc != 0) return rc;
    *bclkDivider = static_cast<short>(b + 1);
    *mclkDivider = static_cast<short>(m + 1);
    return 0;
}

int ZavrinSetDividersImpl(int DeviceID, bool input, int bclkDivider, int mclkDivider)
{
    const int index = IndexOrLog(DeviceID);
    if (index < 0) return err::DeviceIndexNotFound;
    if (const int rc = Write(index, input ? 0x1108 : 0x1118, WordLessOne(bclkDivider)); rc != 0) {
        return rc;
    }
    return Write(index, input ? 0x1109 : 0x1119, WordLessOne(mclkDivider));
}

int GetFrameAndBitRateImpl(int DeviceID, bool input, int* frameRate, int* bitRate)
{
    if (frameRate == nullptr || bitRate == nullptr) return err::NullPointer;
    const int index = IndexOrLog(DeviceID);
    if (index < 0) return err::DeviceIndexNotFound;
    const uint16_t base = input ? 0x1200 : 0x1210;
    uint16_t low = 0, high = 0;
    // Low half first, 16 bits each: 0xE000 and 0x002E combine to 0x002EE000, or 3072000.
    if (const int rc = Read(index, base, &low); rc != 0) return rc;
    if (const int rc = Read(index, static_cast<uint16_t>(base + 1), &high); rc != 0) return rc;
    *bitRate = static_cast<int>(static_cast<uint32_t>(high) << 16 | low);
    if (const int rc = Read(index, static_cast<uint16_t>(base + 2), &low); rc != 0) return rc;
    if (const int rc = Read(index, static_cast<uint16_t>(base + 3), &high); rc != 0) return rc;
    *frameRate = static_cast<int>(static_cast<uint32_t>(high) << 16 | low);
    return 0;
}

int ClearMemoryByPidImpl(int processId)
{
#if defined(SYS_pidfd_open) && defined(SYS_process_madvise)
    const long fd = ::syscall(SYS_pidfd_open, processId, 0);
    if (fd < 0) return -1;
    // Every mapping of the process asked to be paged out; the kernel's own
    // mappings refuse and are skipped.
    std::ifstream maps("/proc/" + std::to_string(processId) + "/maps");
    std::string line;
    bool refused = false;
    while (std::getline(maps, line)) {
        if (line.find("[vvar") != std::string::npos || line.find("[vsyscall]") != std::string::npos) continue;
        unsigned long long from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (!(range >> std::hex >> from >> dash >> to) || to <= from) continue;
        iovec vec{reinterpret_cast<void*>(from), static_cast<std::size_t>(to - from)};
        constexpr int kPageOut = 21;  // MADV_PAGEOUT
        // ENOSYS and EPERM would meet the remaining mappings too, so the walk ends and -2 is
        // returned; another error skips just this mapping.
        if (::syscall(SYS_process_madvise, fd, &vec, 1, kPageOut, 0) < 0 && (errno == ENOSYS || errno == EPERM)) {
            refused = true;
            break;
        }
    }
    ::close(static_cast<int>(fd));
    return refused ? -2 : 0;
#else
    (void)processId;
    return -2;
#endif
}

}  // namespace calderix
