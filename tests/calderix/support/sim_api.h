#pragma once
// The simulated bus's controls, either from a loaded test build of the
// library or linked in directly, and helpers over its journal.

#include <string>
#include <vector>

#include "sim/calderix_sim.h"

namespace calderix::test {

class LoadedLibrary;

struct SimApi {
    decltype(&::CxSim_Reset) Reset = nullptr;
    decltype(&::CxSim_Plug) Plug = nullptr;
    decltype(&::CxSim_Unplug) Unplug = nullptr;
    decltype(&::CxSim_Replug) Replug = nullptr;
    decltype(&::CxSim_DeviceCount) DeviceCount = nullptr;
    decltype(&::CxSim_SetRegister) SetRegister = nullptr;
    decltype(&::CxSim_GetRegister) GetRegister = nullptr;
    decltype(&::CxSim_WriteMemory) WriteMemory = nullptr;
    decltype(&::CxSim_ReadMemory) ReadMemory = nullptr;
    decltype(&::CxSim_AddFault) AddFault = nullptr;
    decltype(&::CxSim_ClearFaults) ClearFaults = nullptr;
    decltype(&::CxSim_JournalSize) JournalSize = nullptr;
    decltype(&::CxSim_JournalEntry) JournalEntry = nullptr;
    decltype(&::CxSim_ClearJournal) ClearJournal = nullptr;
    decltype(&::CxSim_OpenCount) OpenCount = nullptr;
    decltype(&::CxSim_SetPllRegister) SetPllRegister = nullptr;
    decltype(&::CxSim_GetPllRegister) GetPllRegister = nullptr;
    decltype(&::CxSim_HoldPllDone) HoldPllDone = nullptr;
    decltype(&::CxSim_SetAdcReady) SetAdcReady = nullptr;
    decltype(&::CxSim_AdcWrites) AdcWrites = nullptr;
    decltype(&::CxSim_SetBulkEndpoint) SetBulkEndpoint = nullptr;
    decltype(&::CxSim_SampleRate) SampleRate = nullptr;
    decltype(&::CxSim_SetStreamFormat) SetStreamFormat = nullptr;
    decltype(&::CxSim_SetOutputScale) SetOutputScale = nullptr;
    decltype(&::CxSim_SetInputScale) SetInputScale = nullptr;
    decltype(&::CxSim_SetInputSource) SetInputSource = nullptr;
    decltype(&::CxSim_SetInputRange) SetInputRange = nullptr;
    decltype(&::CxSim_AddBulkFault) AddBulkFault = nullptr;
    decltype(&::CxSim_RecordingLength) RecordingLength = nullptr;
    decltype(&::CxSim_ReadRecording) ReadRecording = nullptr;
    decltype(&::CxSim_ClearRecording) ClearRecording = nullptr;
    decltype(&::CxSim_SetRecordingLimit) SetRecordingLimit = nullptr;
    decltype(&::CxSim_InputFramesDelivered) InputFramesDelivered = nullptr;

    static SimApi From(const LoadedLibrary& lib);
    /// The controls of the simulator linked into the test program.
    static SimApi Linked();

    std::vector<CxSimRequest> Journal(int unit) const;
    /// The journal as short texts (see Describe), for readable comparisons.
    std::vector<std::string> Requests(int unit) const;
    /// The register writes of the journal that succeeded, as "0120=0001"
    /// (address=value in hex), in order; both protocols.
    std::vector<std::string> RegisterWrites(int unit) const;
    /// The whole recording of an output channel.
    std::vector<double> Recording(int unit, int channel) const;
    /// How many requests of a request code the journal holds.
    int CountRequests(int unit, int request) const;
};

/// "IN dev C1 v=0000 i=0000 n=2 [ab cd]" style: direction, target, request
/// code, value, index, bytes asked for and the data (sent or received).
std::string Describe(const CxSimRequest& r);

}  // namespace calderix::test
