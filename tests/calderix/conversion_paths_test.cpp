// Every conversion path of WriteDoubleData and ReadDoubleData against a
// plain reference written here from the rules of the conversion, bit for
// bit: each model family, saturation, not-a-number and infinities, the
// halving of differential outputs, 16-bit words, the full-scale models at
// several bit depths, reversed channels, ranged inputs by automatic and
// fixed range, terminal configuration and coupling, the range carried from
// input to input, and the 96- and 144-input units whose tables hold one
// entry per input.  The library and the simulated bus are linked in: a
// case sets the slot's calibration and configuration itself, writes one
// block into the output ring (read back there) or places the device's
// words in the input ring (converted by the read).

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calderix.h"
#include "core/device_tables.h"
#include "core/file_log.h"
#include "core/library.h"
#include "core/sample_conversion.h"
#include "support/sim_api.h"
#include "support/test_files.h"

namespace calderix::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A table of `n` distinct values.
CalibrationPtr Table(std::size_t n, double first, double step)
{
    // A fresh array on each call, so a table handed to one slot is not shared with another. The
    // values rise or fall by a constant step, which gives a wrong index a different value and so a
    // visible mismatch.
    auto t = std::make_shared<CalibrationArray>(n);
    for (std::size_t i = 0; i < n; ++i) (*t)[i] = first + step * static_cast<double>(i);
    return t;
}

bool SameBits(double a, double b)
{
    // Comparing the bits tells 0.0 from -0.0, which == would not. Two NaNs match whatever their
    // sign and payload.
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// The parameter picks the conversion code: true asks for the vector kernels, false for the scalar
// path. Both runs go through the same cases.
class ConversionPathsTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        convert::UseVectorKernels(GetParam());
        // The skip returns from SetUp at this point and the test body does not run, so a scalar
        // conversion cannot pass under the vector name.
        if (GetParam() && !convert::VectorKernels()) GTEST_SKIP() << "no AVX2 on this processor";
        ::setenv("HOME", (dir.path() + "/home").c_str(), 1);
        // HOME already points into the temporary directory here, so a lookup during the attach
        // sees that one. The log path is set after the attach.
        AttachProcess();
        LibraryFileLog().SetPath(dir.path() + "/Calderix.log");
        sim = SimApi::Linked();
    }
    void TearDown() override
    {
        DetachProcess();
        // Put back to true whatever the parameter was, so the scalar choice does not carry over
        // into a later test.
        convert::UseVectorKernels(true);
    }

    // A unit opened as the next DeviceID (and slot).
    DeviceSlot& Open(unsigned short productId, int board)
    {
        // The counter goes up before it is used, so the strings run PATH1, PATH2 and so on, and no
        // two units of one test share theirs.
        const int unit =
            sim.Plug(-1, 0x04B4, productId, "Quorlix Unit", ("PATH" + std::to_string(++units)).c_str(), board);
        (void)unit;
        // The unit just plugged is taken to be the last in the list: with three units present its
        // id is 2. The tests pass this member to the library after Open returns.
        id = sim.DeviceCount() - 1;
        EXPECT_EQ(OpenDevice(id), 0);
        return Tables().Slot(id);
    }

    // The fixed seed and a new fixture per test give the vector and the scalar run the same
    // values. Adding a case shifts the draws of those after it.
    std::mt19937_64 random{107};
    TempDir dir;
    SimApi sim;
    int units = 0;
    int id = -1;
};

// ---- Output -----------------------------------------------------------

// Volts that exercise the word: ordinary ones, saturation, not a number,
// infinities, signed zeros.
std::vector<double> Volts(std::mt19937_64& random, int n)
{
    // 4.4 lies at the edge of the 32-bit word for the coefficients used below: channel 0 gives
    // 493259756.3 * 4.4, about 2170342928, which saturates, while channel 5 gives about
    // 2143182434, which still fits.
    static const double kSpecial[] = {0.0, -0.0, 1.0, -1.0, 10.0, -10.0, 1e300, kNaN, kInf, -kInf, 4.4, -4.4};
    std::uniform_real_distribution<double> v(-1.5, 1.5);
    std::vector<double> out(static_cast<std::size_t>(n));
    for (auto& x : out) x = random() % 5 == 0 ? kSpecial[random() % std::size(kSpecial)] : v(random);
    return out;
}

// callerChannels may be below or above width. Missing channels must go out as 0 and surplus ones
// must be ignored.
struct OutputCase {
    const char* name;
    unsigned short productId;
    int board;
    int width;  // the frame as AO_Channels gives it
    int layout;
    int callerChannels;
    int terminal = -1;  // DeviceSlotConfig 132
    int bits = 24;      // DeviceSlotConfig 137 (models 17 and 25)
    // With lanes at 0 the test leaves the lane configuration as the opening set it.
    int lanes = 0, perLane = 0;
};

// Each case opens its own unit, sets the slot by hand and writes blocks of four lengths. The
// expected bytes are worked out first, then compared with the ring buffer the write filled.
TEST_P(ConversionPathsTest, OutputWordsOfEveryModelFamily)
{
    const OutputCase cases[] = {
        {"model 3, rows", 0x1007, 1, 2, 0, 2},
        {"model 3, one caller channel", 0x1007, 1, 2, 0, 1},
        {"model 3, single array", 0x1007, 1, 2, 1, 2},
        {"model 2, two of four channels", 0x0082, 1, 4, 0, 2},
        {"model 2, five for four channels", 0x0082, 1, 4, 0, 5},
        {"model 30, differential, single array: halved", 0x101D, 1, 8, 1, 8, 3},
        {"model 30, differential, rows: not halved", 0x101D, 1, 8, 0, 8, 3},
        {"model 30, pseudo-differential, single array", 0x101D, 1, 8, 1, 8, 4},
        {"model 30, 192 outputs", 0x101D, 0, 192, 0, 192},
        {"model 30, 192 outputs, 100 given", 0x101D, 0, 192, 0, 100, 3},
        {"model 38, differential, single array: halved", 0x1042, 0, 96, 1, 96, 3},
        {"model 26, 16-bit words", 0x00F1, 1, 2, 0, 2},
        {"model 26, single array", 0x00F1, 1, 2, 1, 2},
        {"model 17, 24 bits", 0x100A, 1, 2, 0, 2, -1, 24, 1, 2},
        {"model 17, 16 bits, 16 channels", 0x100A, 1, 16, 0, 16, -1, 16, 2, 8},
        {"model 17, 1 bit: factor 0", 0x100A, 1, 2, 0, 2, -1, 1, 1, 2},
        {"model 17, 0 bits", 0x100A, 1, 2, 0, 2, -1, 0, 1, 2},
        {"model 17, 64 bits", 0x100A, 1, 2, 1, 2, -1, 64, 1, 2},
        {"model 25, 32 bits", 0x101A, 1, 4, 0, 4, -1, 32, 2, 2},
        {"model 29", 0x4617, 1, 2, 0, 2},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceSlot& slot = Open(c.productId, c.board);
        const int model = slot.ModelCode;
        if (c.lanes > 0) {
            slot.DeviceSlotConfig[slotcfg::AoLanes] = c.lanes;
            slot.DeviceSlotConfig[slotcfg::AoChannelsPerLane] = c.perLane;
        }
        // Checked before anything is built, since the table size and the number of expected words
        // both follow from the width. For the lane models it is lanes times channels per lane,
        // such as 2 * 8 = 16.
        ASSERT_EQ(AO_Channels(id), c.width);
        slot.DeviceSlotConfig[slotcfg::AoTerminalConfig] = c.terminal;
        slot.DeviceSlotConfig[slotcfg::AoBitDepth] = c.bits;
        // The step is negative and differs from the first value, so each channel has its own
        // factor. The last of 192 entries is still about 257457289, so no factor changes sign.
        const CalibrationPtr coefficients = Table(static_cast<std::size_t>(c.width), 493259756.303272, -1234567.891);
        slot.AoCoefficients = coefficients;
        for (const int n : {1, 7, 64, 101}) {
            std::vector<std::vector<double>> samples;
            for (int k = 0; k < c.callerChannels; ++k) samples.push_back(Volts(random, n));
            // Element 0 is not part of the data; sample i of channel k lies at 1 + k * n + i. With
            // n = 7, channel 1 starts at element 8. The 99.0 in front would show up in the words
            // if the conversion began one element early.
            std::vector<double> single(1 + static_cast<std::size_t>(c.callerChannels) * n, 99.0);
            std::vector<double*> rows;
            for (auto& s : samples) rows.push_back(s.data());
            for (int k = 0; k < c.callerChannels; ++k) {
                std::copy(samples[k].begin(), samples[k].end(), single.begin() + 1 + k * n);
            }
            double* singleRows[1] = {single.data()};

            // The rules: the factor of a channel by its model, the word of
            // a sample, most significant byte first.
            const bool sixteen = model == 26;
            // This list decides the halving alone. It holds model 38, which the list in
            // ReferenceInput does not.
            const bool ranged = model == 16 || model == 27 || model == 28 || model == 30 || model == 31 ||
                                model == 32 || model == 35 || model == 36 || model == 38;
            std::vector<uint8_t> want;
            for (int i = 0; i < n; ++i) {
                // The loop runs over the frame and not over the caller's channels: with two rows
                // for four channels, words 2 and 3 stay 0, and with five rows the fifth is not
                // reached.
                for (int k = 0; k < c.width; ++k) {
                    int64_t w = 0;
                    if (k < c.callerChannels) {
                        double factor;
                        if (model == 17 || model == 25) {
                            // 24 bits give 8388607 and 16 bits give 32767. At the ends, 1 bit
                            // gives 0, 0 bits give -0.5, and 64 bits give 2^63 after rounding to a
                            // double. With the factor 0 an infinite sample becomes NaN, hence the
                            // word 0.
                            factor = std::pow(2.0, c.bits - 1.0) - 1;
                        } else if (model == 29) {
                            factor = 8388607;
                        } else {
                            // Halving needs all three: the single array, a model of the list and
                            // terminal value 3. Multiplying by 0.5 is exact here, so it adds no
                            // rounding of its own to the product.
                            factor = (*coefficients)[static_cast<std::size_t>(k)] *
                                     (c.layout == 1 && ranged && c.terminal == 3 ? 0.5 : 1.0);
                        }
                        const double p = samples[k][static_cast<std::size_t>(i)] * factor;
                        const double low = sixteen ? -32768.0 : -2147483648.0, high = sixteen ? 32767.0 : 2147483647.0;
                        // NaN has to be caught first: std::min(high, NaN) returns high, so it
                        // would come out as full scale. Infinities end at the limits, 40000.7 in
                        // 16 bits gives 32767, and -0.9 truncates to 0.
                        w = std::isnan(p) ? 0 : static_cast<int64_t>(std::max(low, std::min(high, std::trunc(p))));
                    }
                    // Going through int32_t keeps the two's complement pattern: -2 becomes FF FF
                    // FF FE. A 16-bit word sends just the low two bytes, FF FE.
                    const auto u = static_cast<uint32_t>(static_cast<int32_t>(w));
                    for (int shift = sixteen ? 8 : 24; shift >= 0; shift -= 8)
                        want.push_back(static_cast<uint8_t>(u >> shift));
                }
            }
            // Read before the call, because the block goes into the buffer this index names now
            // and the write may move the index on.
            const int wr = slot.WriteBufWrPt;
            ASSERT_EQ(WriteDoubleData(id, c.layout, c.layout == 1 ? singleRows : rows.data(), c.callerChannels, n, 1.0),
                      0);
            const StreamBuffer& buffer = slot.WriteDataBuf[wr];
            // The length comes first so that the byte loop stays inside the buffer. To find the
            // sample of a failing byte, divide by the word size and then by the width: byte 13
            // with 4-byte words and two channels is word 3, so frame 1, channel 1.
            ASSERT_EQ(buffer.length, static_cast<int>(want.size())) << "n " << n;
            for (std::size_t b = 0; b < want.size(); ++b) {
                ASSERT_EQ(buffer.data[b], want[b]) << "n " << n << " byte " << b;
            }
            // No output is started here to drain the ring, so it is emptied after each block
            // length.
            ASSERT_EQ(Clear_AO_Buffer(id), 0);
        }
    }
}

// ---- Input ------------------------------------------------------------

// How the reference finds a ranged model's entries: range X of input k at
// X + stride k, plus shift with differential terminals; a unit whose
// inputs leave no room for ranges has one entry per input.
struct Layout {
    int stride, shift;
};
// Where there is a shift, it equals the stride times the inputs of the unit that has ranges: 6 * 8
// = 48 for model 30, 3 * 16 = 48 for model 32, 7 * 2 = 14 for model 16 on a later board. The
// differential entries thus start right after the others. Range 4 of input 1 on model 30 is entry
// 10, or 58 when differential.
Layout LayoutOf(int model, int board)
{
    const bool late = board >= 0x4002;
    if (model == 16 && late) return {7, 14};
    if (model == 28 && late) return {6, 12};
    if (model == 30 || model == 32) return {model == 30 ? 6 : 3, 48};
    if (model == 35) return {3, 24};
    if (model == 36) return {3, 12};
    if (model == 34) return {3, 0};
    return {6, 0};
}

// A fixed value f stands for range f - 1, because 0 is taken for automatic. The two functions are
// asked for inputs 0 to 63 only.
struct InputCase {
    const char* name;
    unsigned short productId;
    int board;
    int width;           // as AI_Channels gives it
    std::size_t length;  // of each calibration table
    // Per input: fixed range (DeviceSlotConfig 4 + k: 0 automatic), coupling
    // (68 + k), and the range bytes the unit sends (a set to pick from).
    std::function<int(int)> fixed = [](int) { return 0; };
    std::function<int(int)> dc = [](int k) { return k % 3 == 1 ? 1 : 0; };
    std::vector<int> rangeBytes = {0};
    int terminal0 = 4, terminal1 = 4;
    int bits = 24;
    int lanes = 0, perLane = 0;
    int result = 0;
};

// The reference of one block: the rows, the working tables after it, the
// ranges recorded and the result.
struct Reference {
    // Indexed by input, then by frame.
    std::vector<std::vector<double>> rows;
    std::vector<double> coefficients, offsets;
    std::vector<int> recorded;
    int result = 0;
};

// Walks the block frame by frame and input by input, because the range in x passes from one to the
// next in that order. Each model family then picks its table entry and scales the word. It works
// on copies, so the slot's own tables are left for the read under test.
Reference ReferenceInput(int model, int board, int width, long long frames, const std::vector<uint8_t>& bytes,
                         const InputCase& c, const CalibrationArray& coefficients, const CalibrationArray& offsets,
                         const CalibrationArray& base, const CalibrationArray& offsetBase,
                         const std::vector<int>& recorded)
{
    Reference r;
    r.rows.assign(static_cast<std::size_t>(width), std::vector<double>(static_cast<std::size_t>(frames)));
    // Starting from the tables and ranges as they stand means that an entry the conversion should
    // leave alone is expected back unchanged.
    r.coefficients = coefficients;
    r.offsets = offsets;
    r.recorded = recorded;
    const bool sixteen = model == 26;
    const bool ranged = model == 16 || model == 27 || model == 28 || model == 30 || model == 31 || model == 32 ||
                        model == 35 || model == 36;
    const Layout layout = LayoutOf(model, board);
    const auto length = static_cast<long long>(std::min(base.size(), offsetBase.size()));
    // The shift counts even when the terminals are not differential. Model 30 with 8 inputs needs
    // 6 * 8 + 48 = 96 entries, which a table of 96 just holds, so ranges apply; with 96 inputs it
    // would need 624, so each input has one entry.
    const bool perInput = static_cast<long long>(layout.stride) * width + layout.shift > length;
    // Input k is read from word kOrder[k]: the pairs run backwards, but the order inside a pair is
    // kept. The mapping is its own inverse, so word 0 belongs to input 6 and input 0 sits in word
    // 6.
    constexpr int kOrder[8] = {6, 7, 4, 5, 2, 3, 0, 1};
    // Words arrive most significant byte first and are sign-extended to 64 bits. The narrowing
    // casts do this: the 16-bit bytes FF FE give -2 and not 65534.
    const auto word = [&](long long t, int position) -> int64_t {
        if (sixteen) {
            const std::size_t at = static_cast<std::size_t>(2 * (t * width + position));
            return static_cast<int16_t>(bytes[at] << 8 | bytes[at + 1]);
        }
        const std::size_t at = static_cast<std::size_t>(4 * (t * width + position));
        return static_cast<int32_t>(static_cast<uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
                                    bytes[at + 3]);
    };
    // Declared outside both loops, so it also passes from the last input of a frame to the first
    // of the next. With fixed values 0, 2, 0, 0, 1, 0, 2, 0 on model 26, input 0 uses range 0 in
    // the first frame and range 1 in later ones, left there by input 6.
    int x = 0;  // the range, from 0 for each block, carried from input to input
    for (long long t = 0; t < frames; ++t) {
        for (int k = 0; k < width; ++k) {
            // The configuration has entries for 64 inputs. From input 64 on, an input counts as
            // automatic and without offset, and its range is not recorded.
            const bool isDc = k < 64 && c.dc(k) == 1;
            const int fixed = k < 64 ? c.fixed(k) : 0;
            double value = 0;
            bool found = true;
            const int64_t w = word(t, sixteen && width == 8 ? kOrder[k] : k);
            if (model == 17 || model == 25 || model == 29) {
                value = static_cast<double>(w) / (model == 29 ? 8388607.0 : std::pow(2.0, c.bits - 1.0) - 1);
            } else if (ranged) {
                // The top byte of the word is the range and the low 24 bits are the sample.
                // Masking after the shift drops the sign extension, so C8 in the top byte gives
                // 200.
                const int top = static_cast<int>((static_cast<uint64_t>(w) >> 24) & 0xFF);
                if (fixed != 0) {
                    x = fixed - 1;
                } else {
                    x = top;
                    // Recorded before the table is searched, so a range without an entry, such as
                    // 200, is recorded too. A fixed range leaves the record as it was.
                    if (k < 64) r.recorded[static_cast<std::size_t>(k)] = x;
                }
                // On these units input 1 follows the second terminal setting. With 3 and 4 set on
                // model 16, range 6 of input 0 is entry 6 + 14 = 20, while range 6 of input 1 is
                // entry 6 + 7 = 13.
                const bool perChannel = (model == 16 || model == 28) && board >= 0x4002 && width <= 2;
                const int m = perChannel ? (k == 0 ? c.terminal0 : c.terminal1) : c.terminal0;
                // With one entry per input the range plays no part, so even a range byte of 255
                // finds its entry. Otherwise a range at or above the stride must fail: range 6 of
                // input 0 on model 30 would land on entry 6, which belongs to input 1.
                long long i = perInput            ? k
                              : x < layout.stride ? x + layout.stride * k + (m == 3 ? layout.shift : 0)
                                                  : -1;
                if (i >= length) i = -1;
                if (i < 0) {
                    found = false;
                } else {
                    // Model 27 turns the sign of the coefficient but not of the offset, and the
                    // turned value is the one stored in the working table.
                    const double coefficient = base[static_cast<std::size_t>(i)] * (model == 27 ? -1 : 1);
                    const double o = isDc ? offsetBase[static_cast<std::size_t>(i)] : 0.0;
                    // Written again in each frame, so the entry of the last frame that found one
                    // remains. A range without an entry leaves the earlier values in place.
                    if (static_cast<std::size_t>(k) < r.coefficients.size()) {
                        r.coefficients[static_cast<std::size_t>(k)] = coefficient;
                        r.offsets[static_cast<std::size_t>(k)] = o;
                    }
                    // Sign extension of 24 bits by hand: 0x7FFFFF stays 8388607, 0x800000 becomes
                    // -8388608 and 0xFFFFFF becomes -1.
                    int64_t v = w & 0xFFFFFF;
                    if (v >= 0x800000) v -= 0x1000000;
                    // The order of the operations matters for a match in every bit: dividing once
                    // by coefficient * 1000 can round differently. Adding o even when it is 0.0
                    // matters too, since a zero sample over a negative coefficient is -0.0 and the
                    // addition makes it 0.0.
                    value = static_cast<double>(v) / coefficient / 1000 + o;
                }
            } else if (model == 34) {
                // Model 34 takes the whole 32-bit word as the sample. No range comes with it, so x
                // changes only at an input with a fixed range and nothing is recorded.
                if (fixed != 0) x = fixed - 1;
                long long i = perInput ? k : x < 3 ? x + 3LL * k : -1;
                if (i >= length) i = -1;
                if (i < 0) {
                    found = false;
                } else {
                    const double coefficient = base[static_cast<std::size_t>(i)];
                    const double o = isDc ? offsetBase[static_cast<std::size_t>(i)] : 0.0;
                    r.coefficients[static_cast<std::size_t>(k)] = coefficient;
                    r.offsets[static_cast<std::size_t>(k)] = o;
                    value = static_cast<double>(w) / coefficient / 1000 + o;
                }
            } else if (model == 26) {
                // A 16-bit word has no room for a range byte, so here too x moves only at a fixed
                // range.
                if (fixed != 0) x = fixed - 1;
                const long long i = x + 2LL * k;
                // Model 26 reads the working tables, not the base ones, and writes nothing back.
                // The coefficient goes by range and input, the offset by input alone. With fixed
                // values 0, 3 the range becomes 2 at input 1, so everything after input 0 of the
                // first frame fails.
                if (x < 0 || x >= 2 || i >= static_cast<long long>(coefficients.size())) {
                    found = false;
                } else {
                    value = static_cast<double>(w) / coefficients[static_cast<std::size_t>(i)] / 1000 +
                            (isDc ? offsets[static_cast<std::size_t>(k)] : 0);
                }
            } else {
                // The sign is applied to the word, before the offset is added, so a reversed input
                // keeps the sign of its offset.
                const double sign = (model == 13 || model == 39) && k % 2 == 1 ? -1 : 1;
                value = sign * static_cast<double>(w) / coefficients[static_cast<std::size_t>(k)] / 1000 +
                        (isDc ? offsets[static_cast<std::size_t>(k)] : 0);
            }
            // One input without an entry sets the result of the whole block, yet the others are
            // still converted and compared.
            if (!found) {
                value = 0.0;
                r.result = -2931;
            }
            r.rows[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)] = value;
        }
    }
    return r;
}

// Each case places its words in the input ring by hand, and the read converts them. After each
// block the values, the return code, the working tables and the recorded ranges are compared with
// the reference.
TEST_P(ConversionPathsTest, InputValuesOfEveryModelFamily)
{
    // Gives the listed fixed ranges to the first inputs and 0, automatic, to the rest. The list is
    // copied into a vector because its own storage does not outlive the call.
    const auto some = [](std::initializer_list<int> fixed) {
        const std::vector<int> v(fixed);
        return [v](int k) { return k < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(k)] : 0; };
    };
    InputCase cases[] = {
        {"model 1, a DC input with its offset", 0x1004, 1, 2, 2},
        {"model 13, every other input reversed", 0x1005, 1, 8, 8},
        {"model 11, four inputs", 0x1006, 0, 4, 4},
        {"model 26, 16-bit words out of order, ranges carried", 0x00F1, 1, 8, 16, some({0, 2, 0, 0, 1, 0, 2, 0})},
        {"model 26, no fixed range", 0x00F1, 1, 8, 16},
        {"model 26, a range without an entry", 0x00F1, 1, 8, 16, some({0, 3})},
        {"model 17, 24 bits", 0x100A, 1, 8, 8},
        {"model 17, 16 bits over 32 inputs", 0x100A, 1, 32, 32},
        {"model 29", 0x4617, 1, 2, 2},
        {"model 30, ranges by sample",
         0x101D,
         1,
         8,
         96,
         [](int) { return 0; },
         [](int k) { return k % 2; },
         {0, 1, 2, 3, 4, 5}},
        {"model 30, fixed and automatic, differential",
         0x101D,
         1,
         8,
         96,
         some({3, 0, 6, 0, 1}),
         [](int k) { return k % 3 == 0 ? 1 : 0; },
         {2, 5},
         3},
        {"model 30, a range beyond its own",
         0x101D,
         1,
         8,
         96,
         [](int) { return 0; },
         [](int) { return 1; },
         {0, 6, 200}},
        {"model 30, 96 inputs with an entry each",
         0x101D,
         0,
         96,
         96,
         some({2, 0, 0, 4}),
         [](int k) { return k % 2; },
         {0, 3, 7, 255},
         3},
        {"model 31, 16 inputs", 0x00F3, 1, 16, 96, [](int) { return 0; }, [](int k) { return k % 2; }, {0, 5}},
        {"model 32, three ranges, differential", 0x103F, 1, 16, 96, some({0, 2}), [](int) { return 1; }, {0, 1, 2}, 3},
        {"model 35", 0x101F, 1, 8, 48, [](int) { return 0; }, [](int) { return 1; }, {0, 2}, 3},
        {"model 36", 0x1041, 1, 4, 24, [](int) { return 0; }, [](int) { return 1; }, {1}, 3},
        {"model 27, reversed coefficients", 0x103E, 1, 24, 144, some({0, 4}), [](int k) { return k % 2; }, {0, 3, 5}},
        {"model 27, 144 inputs with an entry each",
         0x103E,
         0,
         144,
         144,
         [](int) { return 0; },
         [](int k) { return k % 2; },
         {1, 4}},
        {"model 16, later board, terminals per input",
         0x1008,
         0x4002,
         2,
         28,
         [](int) { return 0; },
         [](int) { return 1; },
         {0, 6},
         3,
         4},
        {"model 16, earlier board", 0x1008, 1, 2, 12, some({0, 2}), [](int) { return 1; }, {4}},
        {"model 16, 12 inputs with an entry each",
         0x1008,
         0,
         12,
         12,
         [](int) { return 0; },
         [](int) { return 1; },
         {5}},
        {"model 28, later board", 0x101C, 0x4002, 2, 24, [](int) { return 0; }, [](int) { return 1; }, {2}, 4, 3},
        {"model 34, ranges carried", 0x1031, 1, 8, 24, some({0, 3, 0, 0, 1}), [](int k) { return k % 2; }},
        {"model 34, 24 inputs with an entry each", 0x1031, 0, 24, 24, some({0, 3}), [](int) { return 1; }},
        {"model 34, a range without an entry", 0x1031, 1, 8, 24, some({4})},
    };
    // Index 7 is the 16-bit model 17 case over 32 inputs, 4 lanes of 8. A case inserted above it
    // moves it, and this index has to move along.
    cases[7].bits = 16;
    cases[7].lanes = 4;
    cases[7].perLane = 8;
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceSlot& slot = Open(c.productId, c.board);
        const int model = slot.ModelCode;
        auto& cfg = slot.DeviceSlotConfig;
        if (c.lanes > 0) {
            cfg[slotcfg::AiLanes] = c.lanes;
            cfg[slotcfg::AiChannelsPerLane] = c.perLane;
        }
        const int width = c.width;
        ASSERT_EQ(AI_Channels(id), width);
        for (int k = 0; k < 64; ++k) {
            cfg[static_cast<std::size_t>(slotcfg::InputRange + k)] = c.fixed(k);
            cfg[static_cast<std::size_t>(slotcfg::InputCoupling + k)] = c.dc(k);
        }
        cfg[slotcfg::AiTerminalConfig0] = c.terminal0;
        cfg[slotcfg::AiTerminalConfig1] = c.terminal1;
        cfg[slotcfg::AiBitDepth] = c.bits;
        // The working and base tables hold different values, so reading the wrong one shows. The
        // working coefficients change sign between entries 59 and 60 without passing through zero,
        // so no division by zero arises.
        slot.AiCoefficients = Table(c.length, -2248.02, 37.5);
        slot.AiOffsets = Table(c.length, -0.25, 0.0625);
        slot.AiCoefficientsBase = Table(c.length, 1000.0, 11.0);
        slot.AiOffsetsBase = Table(c.length, 0.5, -0.03125);
        const bool sixteen = model == 26;
        // All blocks of a case use the same slot, so the working tables and recorded ranges one
        // block leaves are the starting point of the next.
        for (const long long frames : {1LL, 5LL, 64LL}) {
            for (const int layout : {0, 1}) {
                // The words as the unit sends them; the top byte of a ranged
                // model's word is a range byte of the case.
                std::vector<uint8_t> bytes;
                for (long long t = 0; t < frames; ++t) {
                    for (int k = 0; k < width; ++k) {
                        static const uint32_t kSpecial[] = {0,          0x7FFFFFFF, 0x80000000,
                                                            0xFFFFFFFF, 0x007FFFFF, 0x00800000};
                        uint32_t w = random() % 6 == 0 ? kSpecial[random() % std::size(kSpecial)]
                                                       : static_cast<uint32_t>(random());
                        // The top byte is replaced in the special words as well, so 0x7FFFFFFF and
                        // 0xFFFFFFFF both keep just FFFFFF below it. A 16-bit model sends the low
                        // two bytes, and the range byte drops out.
                        w = (w & 0xFFFFFF) | static_cast<uint32_t>(c.rangeBytes[random() % c.rangeBytes.size()] & 0xFF)
                                                 << 24;
                        if (sixteen) {
                            bytes.push_back(static_cast<uint8_t>(w >> 8));
                            bytes.push_back(static_cast<uint8_t>(w));
                        } else {
                            for (int shift = 24; shift >= 0; shift -= 8)
                                bytes.push_back(static_cast<uint8_t>(w >> shift));
                        }
                    }
                }
                std::vector<int> recorded;
                for (int k = 0; k < 64; ++k)
                    recorded.push_back(cfg[static_cast<std::size_t>(slotcfg::InputRangeInEffect + k)]);
                // Must be worked out before the read, which overwrites the working tables and
                // recorded ranges used here as input.
                const Reference want = ReferenceInput(
                    model, c.board, width, frames, bytes, c, *slot.AiCoefficients.load(), *slot.AiOffsets.load(),
                    *slot.AiCoefficientsBase.load(), *slot.AiOffsetsBase.load(), recorded);
                // The block waits in the input ring.
                StreamBuffer& buffer = slot.ReadDataBuf[slot.ReadBufRdPt];
                buffer.data = bytes;
                buffer.length = static_cast<int>(bytes.size());
                // No acquisition runs in this test, so the buffer is marked as filled by hand,
                // after its data and length are in place.
                buffer.full = true;
                const int n = 4096;  // the caller's rows are longer than the block
                std::vector<std::vector<double>> rows(static_cast<std::size_t>(width),
                                                      std::vector<double>(static_cast<std::size_t>(n), -99.0));
                std::vector<double> single(1 + static_cast<std::size_t>(width) * n, -99.0);
                std::vector<double*> pointers;
                for (auto& r : rows) pointers.push_back(r.data());
                double* singleRows[1] = {single.data()};
                ASSERT_EQ(ReadDoubleData(id, n, layout, layout == 1 ? singleRows : pointers.data(), 1.0), want.result)
                    << "frames " << frames;
                // Element 0 of the single array must keep its marker; with the row layout the
                // whole array is left out of the call.
                EXPECT_EQ(single[0], -99.0);
                for (int k = 0; k < width; ++k) {
                    for (long long t = 0; t < frames; ++t) {
                        // The single array is packed by the frames delivered, not by the 4096
                        // asked for: with 5 frames, input 2 starts at element 11.
                        const double got = layout == 1 ? single[static_cast<std::size_t>(1 + t + k * frames)]
                                                       : rows[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)];
                        ASSERT_TRUE(SameBits(got, want.rows[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)]))
                            << "input " << k << " frame " << t << " of " << frames << ": " << got << " against "
                            << want.rows[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)];
                    }
                    if (layout == 0) {
                        // The element right after the last frame must still hold the marker, so a
                        // write past the block's end is noticed.
                        ASSERT_EQ(rows[static_cast<std::size_t>(k)][static_cast<std::size_t>(frames)], -99.0);
                    }
                }
                // What the range step leaves behind.
                const CalibrationArray& coefficients = *slot.AiCoefficients.load();
                const CalibrationArray& offsets = *slot.AiOffsets.load();
                // Runs over the whole table and not just the inputs, so a change to an entry
                // beyond the width is caught as well.
                for (std::size_t k = 0; k < coefficients.size(); ++k) {
                    ASSERT_TRUE(SameBits(coefficients[k], want.coefficients[k])) << "working coefficient " << k;
                    ASSERT_TRUE(SameBits(offsets[k], want.offsets[k])) << "working offset " << k;
                }
                for (int k = 0; k < 64; ++k) {
                    ASSERT_EQ(cfg[static_cast<std::size_t>(slotcfg::InputRangeInEffect + k)], want.recorded[k])
                        << "recorded range " << k;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ConversionPathsTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FourChannels" : "Scalar");
                         });

}  // namespace
}  // namespace calderix::test
