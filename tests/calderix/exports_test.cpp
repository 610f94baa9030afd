// The built library exports exactly the names of its interface, and the
// public header declares each of them.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "checkout_paths.h"
#include "library_exports.h"

namespace {

using tessara::test::DefinedDynamicSymbols;
using tessara::test::ExpectExportsAndOnlyControls;

// Compares the symbols a built library really exports with a list kept by hand. The first test
// checks both directions for the normal build, so a name that slips out fails as surely as one
// that is lost. The second hands the same list to a shared helper for the simulator build, which
// may add names only under its own prefix. A change to the interface therefore needs a change to
// this set and to the counts below.
const std::set<std::string> kExports = {
    // Devices
    "GetUsbDeviceCount",
    "GetUsbDeviceName",
    "OpenDevice",
    "CloseDevice",
    "GetDeviceIndexFromID",
    // Registers
    "WriteRegister",
    "ReadRegister",
    "WriteRegisterByID",
    // Channels and digital I/O
    "AI_Channels",
    "AO_Channels",
    "DIO_Channels",
    "Create_AI_Channel",
    "Create_AO_Channel",
    "Set_AI_Lane_Info",
    "Set_AO_Lane_Info",
    "DIO_Set_Output_Value",
    "DIO_Get_Input_Value",
    // Stream tasks and start-up exercise
    "GetTaskNum",
    "GetAITaskName",
    "GetAOTaskName",
    "GetTaskInfo",
    "RemoveAITaskByTaskName",
    "RemoveAOTaskByTaskName",
    "RemoveTask",
    "Dvk_Init",
    // Sample timing and clocks
    "DAQ_Timing",
    "Set_MCLK",
    "Set_MCLK_Source_Info",
    "Set_Bit_Clk_Edge_Sync",
    "Set_Frame_Info",
    "Set_MSB_First_and_Justified",
    "Set_Bit_Depth",
    "Set_Word_Width",
    "Set_Channel_Num",
    // Analog output streaming
    "StartAO",
    "WriteDoubleData",
    "WaitAODone",
    "StopAO",
    "Clear_AO_Buffer",
    "Get_AO_ErrCnt",
    // Analog input streaming
    "StartAI",
    "ReadDoubleData",
    "StopAI",
    "Clear_Buffer",
    "Get_AI_ErrCnt",
    // Error texts
    "ParseErrCode",
    // Identity and calibration memory
    "ReadModel",
    "ReadSN",
    "WriteSN",
    "Refresh_EEPROM",
    "Read_Coefficient",
    "Write_Coefficient",
    "Read_Offset",
    "Write_Offset",
    "Read_User_Info",
    "Write_User_Info",
    "Read_Info",
    "Write_Info",
    // Output level, gain and relays
    "DA_Gain_Control",
    "DA_Relay_Control",
    "AD_Gain_Control",
    "Get_AI_Auto_Gain",
    // Coupling, terminals, IEPE and triggers
    "AD_DC_Enable",
    "Channel_AD_DC_Enable",
    "Set_AI_Trigger",
    "Set_AO_Trigger",
    "Send_Internal_Trigger",
    "Get_Terminal_Impedance",
    "Set_Terminal_Impedance",
    "Set_Terminal_Config",
    "Get_Channel_Terminal_Config",
    "Set_Channel_Terminal_Config",
    "Set_AI_IEPE",
    "Zelmot_ModeSwitch",
    // WAV playback and capture
    "Dvk_Play_Wav",
    "Dvk_Start_Play_Wav",
    "Dvk_Stop_Play_Wav",
    "DvkStartAcquisition",
    "Dvk_Start_Acquisition",
    "Dvk_Stop_Acquisition",
    // Digital-audio boards
    "SetAnalogInfo",
    "SetOpticalInfo",
    "SetBitDepth",
    "SetWordWidth",
    "SetMSBFirst",
    "SetDiv",
    "SetFrameAndDataSync",
    "SetChannelPara",
    "SetEnable",
    "Zavrin_SetSampleRate",
    "Zavrin_SetDSISampleRate",
    "Zavrin_SetDSOSampleRate",
    "Zavrin_GetDSIBclkMclkDiv",
    "Zavrin_GetDSOBclkMclkDiv",
    "Zavrin_SetDSIBclkMclkDiv",
    "Zavrin_SetDSOBclkMclkDiv",
    "GetAIFrameAndBitRate",
    "GetAOFrameAndBitRate",
    "ClearMemoryByPID",
    // A2B configuration
    "Write_h_File",
    // Legacy
    "AddWriteData",
    "CheckReadBufReady",
    "CheckWriteBufReady",
    "FlushEP6",
    "GetReadData",
    "ReadReg",
    "SetReadPktsPerTransfer",
    "SetWritePktsPerTransfer",
    "StartRead",
    "StartWrite",
    "WaitWriteDone",
    "WriteReg",
    "StopRead",
    "StopWrite",
};

TEST(CalderixExports, TheLibraryExportsExactlyItsInterface)
{
    // A name entered twice would vanish silently in the set; the fixed count reveals that, as well
    // as an entry removed by accident.
    ASSERT_EQ(kExports.size(), 114u);
    const std::set<std::string> names = DefinedDynamicSymbols(CALDERIX_LIBRARY_PATH);
    std::set<std::string> extra, missing;
    for (const auto& n : names) {
        // Collects what the library exports beyond the list, for instance an internal function
        // that was left visible.
        if (!kExports.count(n)) extra.insert(n);
    }
    for (const auto& n : kExports) {
        // The opposite direction: a listed name that the library lacks, which a host would notice
        // only when it tries to resolve it.
        if (!names.count(n)) missing.insert(n);
    }
    // The message reads the first element only when the check fails, and then the set has one. On
    // success the streamed part is not evaluated, so an empty set is never dereferenced.
    EXPECT_TRUE(extra.empty()) << "unexpected export, first: " << *extra.begin();
    EXPECT_TRUE(missing.empty()) << "missing export, first: " << *missing.begin();
    EXPECT_EQ(names.size(), 114u);
}

TEST(CalderixExports, TheSimulatorBuildAddsOnlyItsOwnControls)
{
    // The full list is still required here; "CxSim_" is the prefix that the additional names must
    // carry.
    ExpectExportsAndOnlyControls(DefinedDynamicSymbols(CALDERIX_SIM_LIBRARY_PATH), kExports, "CxSim_");
}

}  // namespace
