// Calls into the library after its unload.  At process exit the library's
// unloader runs before any exit handler of the host that was registered
// before the library loaded; such a handler may still call every export.
// Each must answer at once, touching nothing of the library, and never
// crash.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "checkout_paths.h"
#include "support/loaded_library.h"
#include "support/sim_api.h"
#include "support/test_files.h"

namespace calderix::test {
namespace {

// One prepared call. The function's address is already inside run, so the exit handler needs no
// symbol lookup once the library is gone; name serves the kLegacy lookup and the error message.
struct Call {
    const char* name;
    char kind;  // 'I' an int result, 'T' a text, 'V' nothing
    std::function<long long()> run;
};

// Made before exit, read by the exit handler.
std::vector<Call>* Calls = nullptr;
// Neither this object nor the list in Calls is ever deleted, so no destructor of theirs runs
// during exit before the handler has read the calls.
LoadedLibrary* Library = nullptr;

// Exports with an int result that answer 0 after the unload instead of -2943. The set is built
// before the test registers its exit handler, so at exit, which runs in reverse order, it is still
// alive when the handler looks names up.
const std::set<std::string> kLegacy = {
    "AddWriteData", "CheckReadBufReady", "CheckWriteBufReady",     "FlushEP6",
    "GetReadData",  "ReadReg",           "SetReadPktsPerTransfer", "SetWritePktsPerTransfer",
    "StartRead",    "StartWrite",        "WaitWriteDone",          "WriteReg",
};

// Brings the differing return types down to one number that can be compared. Arguments are deduced
// by value, so a literal 0 arrives as an int and no longer converts to a pointer; entries must
// pass nullptr for pointer parameters.
template <typename F, typename... Args>
long long Outcome(F f, Args... args)
{
    using R = decltype(f(args...));
    // The branch has to be chosen at compile time, because a void result could not be cast in the
    // last one.
    if constexpr (std::is_void_v<R>) {
        f(args...);
        return 0;
    } else if constexpr (std::is_pointer_v<R>) {
        // A text counts as 0 when the pointer is not null, so for kind 'T' the handler's expected
        // 0 means that some text came back. The text itself is not read.
        return f(args...) == nullptr ? -1 : 0;
    } else {
        return static_cast<long long>(f(args...));
    }
}

// clang-format off
#define CX_CALL(kind, name, ...) Call{#name, #kind[0], [f = CX_FN(lib, name)] { return Outcome(f __VA_OPT__(,) __VA_ARGS__); }}
// clang-format on

// Every export, with null pointers wherever it takes one.
std::vector<Call> EveryExport(const LoadedLibrary& lib)
{
    // CX_CALL resolves each function while this list is being built and stores it in the lambda,
    // so the library must be loaded now. An added or removed entry also changes the count that the
    // test compares with 114.
    return {
        CX_CALL(I, GetUsbDeviceCount, nullptr),
        CX_CALL(I, GetUsbDeviceName, 0, nullptr),
        CX_CALL(I, OpenDevice, 0),
        CX_CALL(I, CloseDevice, 0),
        CX_CALL(I, GetDeviceIndexFromID, 0, nullptr),
        CX_CALL(I, WriteRegister, 0, 0, 0),
        CX_CALL(I, ReadRegister, 0, 0, nullptr),
        CX_CALL(I, WriteRegisterByID, 0, 0, 0),
        CX_CALL(I, AI_Channels, 0),
        CX_CALL(I, AO_Channels, 0),
        CX_CALL(I, DIO_Channels, 0),
        CX_CALL(I, Create_AI_Channel, 0),
        CX_CALL(I, Create_AO_Channel, 0),
        CX_CALL(I, Set_AI_Lane_Info, 0, 0, 0),
        CX_CALL(I, Set_AO_Lane_Info, 0, 0, 0),
        CX_CALL(I, DIO_Set_Output_Value, 0, 0, 0),
        CX_CALL(I, DIO_Get_Input_Value, 0, 0, nullptr),
        CX_CALL(I, GetTaskNum, nullptr, nullptr),
        CX_CALL(I, GetAITaskName, 0, nullptr, nullptr),
        CX_CALL(I, GetAOTaskName, 0, nullptr, nullptr),
        CX_CALL(I, GetTaskInfo, 0, nullptr),
        CX_CALL(I, RemoveAITaskByTaskName, nullptr),
        CX_CALL(I, RemoveAOTaskByTaskName, nullptr),
        CX_CALL(I, RemoveTask, 0, 0),
        CX_CALL(I, Dvk_Init, 0),
        CX_CALL(I, DAQ_Timing, 0, 0, 48000.0, 0, nullptr, nullptr),
        CX_CALL(I, Set_MCLK, 0, 48000.0, 0),
        CX_CALL(I, Set_MCLK_Source_Info, 0, 0, 0, 0),
        CX_CALL(I, Set_Bit_Clk_Edge_Sync, 0, 0, 0),
        CX_CALL(I, Set_Frame_Info, 0, 0, 0, 0, 0),
        CX_CALL(I, Set_MSB_First_and_Justified, 0, 0, 0, 0),
        CX_CALL(I, Set_Bit_Depth, 0, 0, 0),
        CX_CALL(I, Set_Word_Width, 0, 0, 0),
        CX_CALL(I, Set_Channel_Num, 0, 0, 0),
        CX_CALL(I, StartAO, 0),
        CX_CALL(I, WriteDoubleData, 0, 0, nullptr, 0, 0, 48000.0),
        CX_CALL(I, WaitAODone, 0, 48000.0),
        CX_CALL(V, StopAO, 0),
        CX_CALL(I, Clear_AO_Buffer, 0),
        CX_CALL(I, Get_AO_ErrCnt, 0, nullptr, nullptr, nullptr, nullptr),
        CX_CALL(I, StartAI, 0),
        CX_CALL(I, ReadDoubleData, 0, 0, 0, nullptr, 48000.0),
        CX_CALL(V, StopAI, 0),
        CX_CALL(I, Clear_Buffer, 0, 0),
        CX_CALL(I, Get_AI_ErrCnt, 0, nullptr),
        CX_CALL(T, ParseErrCode, 0, 0),
        CX_CALL(I, ReadModel, 0, nullptr),
        CX_CALL(I, ReadSN, 0, nullptr),
        CX_CALL(I, WriteSN, 0, nullptr),
        CX_CALL(I, Refresh_EEPROM, 0, 0),
        CX_CALL(I, Read_Coefficient, 0, 0, 0, nullptr),
        CX_CALL(I, Write_Coefficient, 0, 0, 0, 48000.0),
        CX_CALL(I, Read_Offset, 0, 0, 0, nullptr),
        CX_CALL(I, Write_Offset, 0, 0, 0, 48000.0),
        CX_CALL(I, Read_User_Info, 0, nullptr),
        CX_CALL(I, Write_User_Info, 0, nullptr),
        CX_CALL(I, Read_Info, 0, 0, nullptr),
        CX_CALL(I, Write_Info, 0, 0, nullptr),
        CX_CALL(I, DA_Gain_Control, 0, 0, 48000.0),
        CX_CALL(I, DA_Relay_Control, 0, 0, nullptr, 0, 0, 0),
        CX_CALL(I, AD_Gain_Control, 0, 0, 48000.0, 0),
        CX_CALL(I, Get_AI_Auto_Gain, 0, 0, nullptr),
        CX_CALL(I, AD_DC_Enable, 0, 0),
        CX_CALL(I, Channel_AD_DC_Enable, 0, 0, 0),
        CX_CALL(I, Set_AI_Trigger, 0, 0, 48000.0),
        CX_CALL(I, Set_AO_Trigger, 0, 0, 48000.0),
        CX_CALL(I, Send_Internal_Trigger, 0),
        CX_CALL(I, Get_Terminal_Impedance, 0, 0, nullptr, nullptr),
        CX_CALL(I, Set_Terminal_Impedance, 0, 0, 0),
        CX_CALL(I, Set_Terminal_Config, 0, 0, 0),
        CX_CALL(I, Get_Channel_Terminal_Config, 0, 0, nullptr),
        CX_CALL(I, Set_Channel_Terminal_Config, 0, 0, 0, 0),
        CX_CALL(I, Set_AI_IEPE, 0, 0, 0),
        CX_CALL(I, Zelmot_ModeSwitch, 0, 0),
        CX_CALL(I, Dvk_Play_Wav, 0, nullptr, 48000.0, 0, 48000.0),
        CX_CALL(I, Dvk_Start_Play_Wav, 0, nullptr, 48000.0, 0, 48000.0),
        CX_CALL(I, Dvk_Stop_Play_Wav),
        CX_CALL(I, DvkStartAcquisition, 0, 48000.0, 48000.0, 0, nullptr, 48000.0),
        CX_CALL(I, Dvk_Start_Acquisition, 0, 48000.0, 48000.0, 0, nullptr, 48000.0),
        CX_CALL(I, Dvk_Stop_Acquisition),
        CX_CALL(I, SetAnalogInfo, 0, 0, 0, 0, 0, 0, 0, 0),
        CX_CALL(I, SetOpticalInfo, 0, 0, 0, 0, 0, 0, 0, 0),
        CX_CALL(I, SetBitDepth, 0, 0, 0),
        CX_CALL(I, SetWordWidth, 0, 0, 0),
        CX_CALL(I, SetMSBFirst, 0, 0, 0),
        CX_CALL(I, SetDiv, 0, 0, 0),
        CX_CALL(I, SetFrameAndDataSync, 0, 0, 0),
        CX_CALL(I, SetChannelPara, 0),
        CX_CALL(I, SetEnable, 0, 0, 0),
        CX_CALL(I, Zavrin_SetSampleRate, 0, 48000.0, 48000.0, 48000.0, 48000.0, 0),
        CX_CALL(I, Zavrin_SetDSISampleRate, 0, 48000.0, 48000.0, 0),
        CX_CALL(I, Zavrin_SetDSOSampleRate, 0, 48000.0, 48000.0, 0),
        CX_CALL(I, Zavrin_GetDSIBclkMclkDiv, 0, nullptr, nullptr),
        CX_CALL(I, Zavrin_GetDSOBclkMclkDiv, 0, nullptr, nullptr),
        CX_CALL(I, Zavrin_SetDSIBclkMclkDiv, 0, 0, 0),
        CX_CALL(I, Zavrin_SetDSOBclkMclkDiv, 0, 0, 0),
        CX_CALL(I, GetAIFrameAndBitRate, 0, nullptr, nullptr),
        CX_CALL(I, GetAOFrameAndBitRate, 0, nullptr, nullptr),
        CX_CALL(I, ClearMemoryByPID, 0),
        CX_CALL(I, Write_h_File, nullptr, nullptr),
        CX_CALL(I, AddWriteData),
        CX_CALL(I, CheckReadBufReady),
        CX_CALL(I, CheckWriteBufReady),
        CX_CALL(I, FlushEP6),
        CX_CALL(I, GetReadData),
        CX_CALL(I, ReadReg),
        CX_CALL(I, SetReadPktsPerTransfer),
        CX_CALL(I, SetWritePktsPerTransfer),
        CX_CALL(I, StartRead),
        CX_CALL(I, StartWrite),
        CX_CALL(I, WaitWriteDone),
        CX_CALL(I, WriteReg),
        CX_CALL(V, StopRead),
        CX_CALL(V, StopWrite),
    };
}

// Runs inside exit, after the library's unloader. It reports all wrong answers before ending the
// process, so one run shows the full list.
void CallEveryExportAfterTheUnload()
{
    int wrong = 0;
    for (const Call& call : *Calls) {
        const long long result = call.run();
        // OpenDevice, an int export outside kLegacy, must give -2943; FlushEP6 is in the set and
        // must give 0. StopAO returns nothing and ParseErrCode a text, and Outcome turns both into
        // 0 when they behave.
        const long long expected = call.kind == 'I' && !kLegacy.count(call.name) ? -2943 : 0;
        if (result != expected) {
            std::fprintf(stderr, "%s after the unload gave %lld, not %lld\n", call.name, result, expected);
            ++wrong;
        }
    }
    std::fflush(stderr);
    // Calling exit again from an exit handler is undefined, so _exit sets the failing status and
    // ends the process at once. With no wrong answer the handler returns and the exit already
    // under way keeps its status 0.
    if (wrong != 0) ::_exit(3);
}

TEST(AfterUnload, EveryExportCalledFromAnEarlierExitHandlerAnswersAtOnce)
{
    TempDir dir;
    // The unload under test is part of process exit, so it happens in a child while the test
    // process stays alive to judge it. A crash there ends only the child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Registered before the library loads, so it runs after its unload.
        std::atexit(CallEveryExportAfterTheUnload);
        Library = new LoadedLibrary(CALDERIX_SIM_LIBRARY_PATH, dir);
        Library->Load();
        // The child reports through its status, as a gtest assertion would merely return into the
        // test runner's copy: 3 is a wrong answer, 4 a failed load, 5 a device that did not open
        // and 6 an unexpected number of exports.
        if (!Library->loaded()) ::_exit(4);
        const SimApi sim = SimApi::From(*Library);
        // A slot with a device in it, so that there are tables to miss.
        sim.Plug(-1, 0x04B4, 0x1004, "Quorlix Unit", "SN0000000001", 2);
        if (CX_FN(*Library, OpenDevice)(0) != 0) ::_exit(5);
        // Has to come before the exit, while symbols can still be resolved.
        Calls = new std::vector<Call>(EveryExport(*Library));
        if (Calls->size() != 114) ::_exit(6);
        // It must be exit and not _exit, since only exit runs the registered handler and the
        // library's unloader. It does not destroy locals, so the child's copy of dir is left alone
        // and the parent's is destroyed when the test ends.
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A crash in a late call shows up here as a signal number. The exit status below has a meaning
    // only once a normal exit is established.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace calderix::test
