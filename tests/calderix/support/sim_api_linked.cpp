// SimApi::Linked, for test programs that link the simulator in.

#include "support/sim_api.h"

namespace calderix::test {

// Hands out a SimApi table filled with the addresses of the CxSim_ functions linked into the test
// program itself, so no library has to be loaded first. A test then calls the simulator through
// the same members that SimLibraryTest gets from SimApi::From. The table comes back by value.
SimApi SimApi::Linked()
{
    SimApi api;
    // The leading `::` starts the lookup in the global scope, outside calderix::test. Taking the
    // address also makes the linker demand the function: one that is absent breaks the build and
    // cannot surface later as an empty entry.
    api.Reset = &::CxSim_Reset;
    api.Plug = &::CxSim_Plug;
    api.Unplug = &::CxSim_Unplug;
    api.Replug = &::CxSim_Replug;
    api.DeviceCount = &::CxSim_DeviceCount;
    api.SetRegister = &::CxSim_SetRegister;
    api.GetRegister = &::CxSim_GetRegister;
    api.WriteMemory = &::CxSim_WriteMemory;
    api.ReadMemory = &::CxSim_ReadMemory;
    api.AddFault = &::CxSim_AddFault;
    api.ClearFaults = &::CxSim_ClearFaults;
    api.JournalSize = &::CxSim_JournalSize;
    api.JournalEntry = &::CxSim_JournalEntry;
    api.ClearJournal = &::CxSim_ClearJournal;
    api.OpenCount = &::CxSim_OpenCount;
    api.SetPllRegister = &::CxSim_SetPllRegister;
    api.GetPllRegister = &::CxSim_GetPllRegister;
    api.HoldPllDone = &::CxSim_HoldPllDone;
    api.SetAdcReady = &::CxSim_SetAdcReady;
    api.AdcWrites = &::CxSim_AdcWrites;
    api.SetBulkEndpoint = &::CxSim_SetBulkEndpoint;
    api.SampleRate = &::CxSim_SampleRate;
    api.SetStreamFormat = &::CxSim_SetStreamFormat;
    api.SetOutputScale = &::CxSim_SetOutputScale;
    api.SetInputScale = &::CxSim_SetInputScale;
    api.SetInputSource = &::CxSim_SetInputSource;
    api.SetInputRange = &::CxSim_SetInputRange;
    api.AddBulkFault = &::CxSim_AddBulkFault;
    api.RecordingLength = &::CxSim_RecordingLength;
    api.InputFramesDelivered = &::CxSim_InputFramesDelivered;
    api.ReadRecording = &::CxSim_ReadRecording;
    api.ClearRecording = &::CxSim_ClearRecording;
    api.SetRecordingLimit = &::CxSim_SetRecordingLimit;
    return api;
}

}  // namespace calderix::test
