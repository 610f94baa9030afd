// The streaming and WAV exports called with hostile arguments on a unit
// that converts by its coefficient table (model 3) and on a full-scale one
// (model 17), in every state a device goes through: none plugged, plugged,
// opened, closed, closed twice, unplugged and plugged in again.  No call may
// crash, hang or touch memory it was not given (the address sanitizer build
// runs this too); every result is 0 or an error code, and an empty block is
// refused with -2994 wherever the device has a slot.

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "support/sim_library.h"

namespace calderix::test {
namespace {

// Runs the streaming, timing and WAV exports with extreme arguments on two kinds of unit, once for
// each device state listed here. The fixture writes a short configuration, loads the library and
// prepares buffers, then the test brings the unit into its state and feeds the calls through a
// check that accepts 0 or a negative code. A device that was opened keeps its slot after closing
// or unplugging, and that decides which error is expected. The opened state gets extra rounds with
// timing set, with both directions streaming and with odd bit depths.
enum class State { None, Plugged, Opened, Closed, ClosedTwice, Unplugged, Replugged };

// These names become part of the test names, so they may hold letters and digits only.
const char* NameOf(State s)
{
    switch (s) {
    case State::None: return "None";
    case State::Plugged: return "Plugged";
    case State::Opened: return "Opened";
    case State::Closed: return "Closed";
    case State::ClosedTwice: return "ClosedTwice";
    case State::Unplugged: return "Unplugged";
    case State::Replugged: return "Replugged";
    }
    return "?";
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::size_t kRowLength = 1 << 14;  // more than one transfer carries
// Also the highest channel count in the tests for which every row pointer exists. Larger counts
// are passed on purpose.
constexpr int kRows = 16;

class HostileArgumentsTest : public SimLibraryTest,
                             public ::testing::WithParamInterface<std::tuple<unsigned short, State>> {
protected:
    void SetUp() override
    {
        // The configuration is written before Load(), so it is in place when the library comes up.
        // The small frame sizes suit the short blocks and recordings used here.
        WriteFile(lib.home() + "/Documents/Dvk_Config/Tool_Cfg.ini",
                  "[Calderix]\r\nPlayFrameSize=0.01\r\nAcqFrameSize=0.01\r\n");
        Load();
        for (auto& row : data) row.assign(kRowLength, 0.25);
        // The pointers are taken after the rows have their final size. Resizing a row later would
        // leave its entry dangling.
        for (auto& row : data) rows.push_back(row.data());
        // Room for the leading value and 16 x 16384 samples, 262145 in all.
        single.assign(1 + kRows * kRowLength, 0.125);
        wav = dir.path() + "/short.wav";
        std::vector<uint16_t> samples(480);
        // The largest sample is 479 x 64 = 30656, which fits 16 bits without wrapping.
        for (int i = 0; i < 480; ++i) samples[i] = static_cast<uint16_t>(i * 64);
        WriteFile(wav, MonoWav16(samples));
    }

    // Brings the device to the state of the case.
    void Enter(State state)
    {
        if (state == State::None) return;
        // The unit is plugged in without being opened, so that the Plugged state can stop right
        // after this.
        unit = sim.Plug(-1, 0x04B4, std::get<0>(GetParam()), "Quorlix Unit", "HOST00000001", 1);
        sim.SetStreamFormat(unit, 16, 8);
        if (state == State::Plugged) return;
        // A failing ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(Open(0), 0);
        if (state == State::Closed || state == State::ClosedTwice) {
            ASSERT_EQ(Close(0), 0);
        }
        // The second close of the same device has to succeed as well.
        if (state == State::ClosedTwice) {
            ASSERT_EQ(Close(0), 0);
        }
        // The unit is pulled while still open, with no Close before it. Replugged goes on from
        // here and does not open it again.
        if (state == State::Unplugged || state == State::Replugged) {
            ASSERT_EQ(sim.Unplug(unit), 0);
        }
        if (state == State::Replugged) {
            ASSERT_EQ(sim.Replug(unit, 0), 0);
        }
    }

    // A slot comes with the first Open and outlasts Close and Unplug, so just None and Plugged
    // lack one.
    bool HasSlot() const { return std::get<1>(GetParam()) != State::None && std::get<1>(GetParam()) != State::Plugged; }

    // Every call's result must be 0 or an error code.
    void Check(int rc, const std::string& call)
    {
        // A positive result would be neither success nor an error code. The count is compared at
        // the end of the test.
        EXPECT_LE(rc, 0) << call;
        ++calls;
    }

    // The streaming exports, on DeviceID `id`; `slot` says whether it has one.
    void StreamingCalls(int id, bool slot, bool streaming)
    {
        // A short timeout keeps the many calls that have to wait from adding up.
        const double timeout = 0.05;
        // Fewer while the stream runs: each block waits for room there.
        const std::vector<int> channelCounts = streaming ? std::vector<int>{INT_MIN, 0, 2, 1000}
                                                         : std::vector<int>{INT_MIN, -1, 0, 1, 2, 3, 16, 1000, INT_MAX};
        const std::vector<int> lengths = streaming ? std::vector<int>{INT_MIN, 0, 65, INT_MAX}
                                                   : std::vector<int>{INT_MIN, -64, -1, 0, 1, 63, 64, 65, INT_MAX};
        // Layout 1 is a single array behind one pointer, 0 uses one pointer per row, and 7 is an
        // unlisted value that still gets valid row pointers.
        for (const int layout : {0, 1, 7}) {
            double** r = layout == 1 ? single_rows : rows.data();
            for (const int channels : channelCounts) {
                for (const int n : lengths) {
                    // A single array holds 1 + F x N values: no huge N with it.
                    if (layout == 1 && (n > 64)) continue;
                    // Lengths such as INT_MAX go far beyond the 16384 values of a row, so the call
                    // must refuse them before it reads the data.
                    const int rc = CX_FN(lib, WriteDoubleData)(id, layout, r, channels, n, timeout);
                    Check(rc, "WriteDoubleData layout " + std::to_string(layout) + " channels " +
                                  std::to_string(channels) + " n " + std::to_string(n));
                    // Refused; while the stream runs the wait for room may
                    // run out first.
                    if (n <= 0) {
                        // Without a slot the device error comes first, whatever the length. With a
                        // slot the empty block is refused even when the channel count is bad too.
                        EXPECT_TRUE(rc == (slot ? -2994 : -2953) || (streaming && rc == -2971))
                            << rc << ": n " << n << " channels " << channels;
                    }
                    // Room again for the next block (the stream takes it otherwise).
                    if (!streaming) CX_FN(lib, Clear_AO_Buffer)(id);
                }
            }
            // Reads take no channel count, so here only the length and the layout vary.
            for (const int n : {INT_MIN, -1, 0, 1, 64, INT_MAX}) {
                if (layout == 1 && n > 64) continue;
                Check(CX_FN(lib, ReadDoubleData)(id, n, layout, r, timeout), "ReadDoubleData n " + std::to_string(n));
            }
        }
        // A null array is reported as -2932 only if the device has a slot, so the DeviceID is
        // checked before the pointer.
        EXPECT_EQ(CX_FN(lib, WriteDoubleData)(id, 0, nullptr, 2, 64, timeout), slot ? -2932 : -2953);
        EXPECT_EQ(CX_FN(lib, ReadDoubleData)(id, 64, 0, nullptr, timeout), slot ? -2932 : -2953);
        // Here the array itself is valid but each of its 16 entries is null, which a check of the
        // outer pointer alone would let through.
        double* none[kRows] = {};
        Check(CX_FN(lib, WriteDoubleData)(id, 0, none, kRows, 64, timeout), "null rows");
        Check(CX_FN(lib, ReadDoubleData)(id, 64, 0, none, timeout), "null rows");
        Check(CX_FN(lib, WaitAODone)(id, timeout), "WaitAODone");
        Check(CX_FN(lib, Clear_AO_Buffer)(id), "Clear_AO_Buffer");
        for (const int direction : {INT_MIN, -1, 0, 1, 2}) {
            Check(CX_FN(lib, Clear_Buffer)(id, direction), "Clear_Buffer");
        }
        unsigned short count = 0;
        unsigned char sof = 0, eof = 0, be = 0;
        // These counters take an index of their own and not the DeviceID, so the values around 0
        // and 255 are tried in each state.
        for (const int index : {INT_MIN, -1, 0, 1, 255, 256, INT_MAX}) {
            Check(CX_FN(lib, Get_AO_ErrCnt)(index, &count, &sof, &eof, &be), "Get_AO_ErrCnt");
            Check(CX_FN(lib, Get_AO_ErrCnt)(index, nullptr, nullptr, nullptr, nullptr), "Get_AO_ErrCnt null");
            Check(CX_FN(lib, Get_AI_ErrCnt)(index, &count), "Get_AI_ErrCnt");
            Check(CX_FN(lib, Get_AI_ErrCnt)(index, nullptr), "Get_AI_ErrCnt null");
        }
        double rate = 0;
        int samples = 0;
        // Directions 0 and 1 are left out because they are valid. The loops below cover direction
        // 1 with bad rates.
        for (const int direction : {INT_MIN, -1, 2}) {
            Check(CX_FN(lib, DAQ_Timing)(id, direction, 48000.0, 64, &rate, &samples), "DAQ_Timing direction");
        }
        // 1e-300 and 1e300 are finite and positive, so a check for NaN, infinity and sign alone
        // does not catch them.
        for (const double r : {kNaN, -kInf, -48000.0, 0.0, 1e-300, 1e300, kInf}) {
            for (const int n : {INT_MIN, -1, 0, 1}) {
                Check(CX_FN(lib, DAQ_Timing)(id, 1, r, n, &rate, &samples), "DAQ_Timing rate");
            }
        }
        // The settings are valid and just the two result pointers are null.
        Check(CX_FN(lib, DAQ_Timing)(id, 0, 48000.0, 64, nullptr, nullptr), "DAQ_Timing null");
    }

    void WavCalls(int id)
    {
        const std::string missing = dir.path() + "/missing.wav";
        // With over 5000 characters the name is longer than common file systems allow, and it
        // would overrun a fixed path buffer.
        const std::string longPath = dir.path() + "/" + std::string(5000, 'w') + ".wav";
        const std::string out = dir.path() + "/out.wav";
        // The cast gives the list one element type, as a bare nullptr would not match the strings.
        // The bytes FF FE are not valid UTF-8.
        for (const char* path :
             {static_cast<const char*>(nullptr), "", missing.c_str(), longPath.c_str(), "\xFF\xFE", wav.c_str()}) {
            for (const double rate : {kNaN, -48000.0, 0.0, kInf, 48000.0}) {
                for (const int channel : {INT_MIN, 0, 1, INT_MAX}) {
                    // Channel 1 is combined with a NaN level, so a bad level is also tried next to
                    // otherwise valid arguments.
                    Check(CX_FN(lib, Dvk_Play_Wav)(id, path, rate, channel, channel == 1 ? kNaN : 1.0), "Dvk_Play_Wav");
                }
            }
        }
        Check(CX_FN(lib, Dvk_Play_Wav)(id, wav.c_str(), 48000.0, 0, kInf), "Dvk_Play_Wav infinite level");
        Check(CX_FN(lib, Dvk_Start_Play_Wav)(id, wav.c_str(), 48000.0, 0, 1.0), "Dvk_Start_Play_Wav");
        // Each start is followed by a stop, including the start below whose arguments are all bad.
        // A stop with nothing playing must therefore give a code too.
        Check(CX_FN(lib, Dvk_Stop_Play_Wav)(), "Dvk_Stop_Play_Wav");
        Check(CX_FN(lib, Dvk_Start_Play_Wav)(id, nullptr, kNaN, INT_MIN, kNaN), "Dvk_Start_Play_Wav");
        Check(CX_FN(lib, Dvk_Stop_Play_Wav)(), "Dvk_Stop_Play_Wav");
        for (const double rate : {kNaN, -48000.0, kInf, 48000.0}) {
            // The valid duration is just 0.03 s, so that the combinations which do record end
            // quickly, while 1e300 must not turn into an endless recording or a huge buffer.
            for (const double duration : {kNaN, 1e300, 0.03}) {
                for (const int selector : {INT_MIN, -1, INT_MAX}) {
                    Check(CX_FN(lib, DvkStartAcquisition)(id, rate, duration, selector, out.c_str(), 1.0),
                          "DvkStartAcquisition");
                }
            }
        }
        // The last path can be written, so the scale is tested both with files that cannot be
        // created and with one that can.
        for (const char* path : {static_cast<const char*>(nullptr), "", longPath.c_str(), out.c_str()}) {
            for (const double scale : {kNaN, kInf, 1.0}) {
                Check(CX_FN(lib, DvkStartAcquisition)(id, 48000.0, 0.03, -1, path, scale), "DvkStartAcquisition");
            }
        }
        Check(CX_FN(lib, Dvk_Start_Acquisition)(id, 48000.0, 0.03, -1, out.c_str(), 1.0), "Dvk_Start_Acquisition");
        Check(CX_FN(lib, Dvk_Stop_Acquisition)(), "Dvk_Stop_Acquisition");
        // No argument but the DeviceID is usable here, and the stop after it must cope with a
        // recording that may never have begun.
        Check(CX_FN(lib, Dvk_Start_Acquisition)(id, kNaN, kNaN, INT_MIN, nullptr, kNaN), "Dvk_Start_Acquisition");
        Check(CX_FN(lib, Dvk_Stop_Acquisition)(), "Dvk_Stop_Acquisition");
    }

    // Stays -1 in the None state, where no unit is plugged in.
    int unit = -1;
    int calls = 0;
    std::vector<double> data[kRows];
    std::vector<double*> rows;
    std::vector<double> single;
    double* single_rows[1] = {nullptr};
    std::string wav;
};

TEST_P(HostileArgumentsTest, EveryCallAnswersWithACode)
{
    const State state = std::get<1>(GetParam());
    // The pointer for layout 1 is set here, after SetUp has given the array its final size.
    single_rows[0] = single.data();
    Enter(state);
    // DeviceIDs that name no slot whatever the state.
    for (const int id : {INT_MIN, -1, 1, 255, 256, INT_MAX}) {
        // The DeviceID is refused before the timeout is looked at. Otherwise the infinite one
        // could hang the test and the NaN could upset a comparison.
        for (const double timeout : {kNaN, -kInf, -1.0, 0.0, kInf}) {
            EXPECT_EQ(CX_FN(lib, WriteDoubleData)(id, 0, rows.data(), 2, 64, timeout), -2953);
            EXPECT_EQ(CX_FN(lib, ReadDoubleData)(id, 64, 0, rows.data(), timeout), -2953);
            EXPECT_EQ(CX_FN(lib, WaitAODone)(id, timeout), -2953);
        }
        EXPECT_EQ(CX_FN(lib, StartAO)(id), -2953);
        EXPECT_EQ(CX_FN(lib, StartAI)(id), -2953);
        // Stopping an unknown device has no result to compare, so the test just has to get past
        // it.
        CX_FN(lib, StopAO)(id);
        CX_FN(lib, StopAI)(id);
    }

    const bool slot = HasSlot();
    // In the opened state this first round runs with no channel created and no timing set. The
    // later rounds repeat it with both.
    StreamingCalls(0, slot, false);
    Check(CX_FN(lib, StartAO)(0), "StartAO");
    Check(CX_FN(lib, StartAI)(0), "StartAI");
    CX_FN(lib, StopAO)(0);
    CX_FN(lib, StopAI)(0);
    if (state == State::Opened) {
        // Once more with the timing set, and while both directions stream.
        ASSERT_EQ(CX_FN(lib, Create_AO_Channel)(0), 0);
        // The channel is created before it is timed, and both are done for each direction before
        // the streams start.
        ASSERT_EQ(DaqTiming(0, 1, 48000.0, 64).rc, 0);
        ASSERT_EQ(CX_FN(lib, Create_AI_Channel)(0), 0);
        ASSERT_EQ(DaqTiming(0, 0, 48000.0, 64).rc, 0);
        StreamingCalls(0, true, false);
        ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
        ASSERT_EQ(CX_FN(lib, StartAI)(0), 0);
        // Repeats the calls while both streams run, so the DAQ_Timing and Clear_Buffer calls in it
        // also hit a device that is in use.
        StreamingCalls(0, true, true);
        // A bit depth of 1: the full-scale factor is 0.
        Check(CX_FN(lib, Set_Bit_Depth)(0, 1, 1), "Set_Bit_Depth");
        Check(CX_FN(lib, Set_Bit_Depth)(0, 0, 1), "Set_Bit_Depth");
        StreamingCalls(0, true, true);
        // Depths below 1 and above 32 are set during streaming, and a block in each direction
        // follows at once, so that a bad shift or factor would show up there.
        for (const int bits : {INT_MIN, -1, 0, 33, 64, INT_MAX}) {
            Check(CX_FN(lib, Set_Bit_Depth)(0, 1, bits), "Set_Bit_Depth");
            Check(CX_FN(lib, Set_Bit_Depth)(0, 0, bits), "Set_Bit_Depth");
            Check(CX_FN(lib, WriteDoubleData)(0, 0, rows.data(), kRows, 64, 0.05), "WriteDoubleData");
            Check(CX_FN(lib, ReadDoubleData)(0, 64, 0, rows.data(), 0.05), "ReadDoubleData");
        }
        CX_FN(lib, StopAO)(0);
        CX_FN(lib, StopAI)(0);
        // The second pair of stops meets streams that have already ended and must do no harm.
        CX_FN(lib, StopAO)(0);
        CX_FN(lib, StopAI)(0);
    }
    // The WAV calls come after the streams have stopped. ID 0 is the unit of this case, and the
    // others never name a device here.
    for (const int id : {INT_MIN, -1, 0, 256, INT_MAX}) WavCalls(id);
    // Guards against loops that silently shrink. Failed checks count too, as the counter goes up
    // on each call.
    EXPECT_GT(calls, 1000);
}

// Two product IDs and seven states make 14 cases.
INSTANTIATE_TEST_SUITE_P(States, HostileArgumentsTest,
                         ::testing::Combine(::testing::Values<unsigned short>(0x1007, 0x100A),
                                            ::testing::Values(State::None, State::Plugged, State::Opened, State::Closed,
                                                              State::ClosedTwice, State::Unplugged, State::Replugged)),
                         [](const ::testing::TestParamInfo<std::tuple<unsigned short, State>>& info) {
                             // Gives names such as CoefficientUnitClosedTwice, so a failure shows
                             // the unit and its state without decoding an index.
                             return std::string(std::get<0>(info.param) == 0x1007 ? "CoefficientUnit"
                                                                                  : "FullScaleUnit") +
                                    NameOf(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace calderix::test
