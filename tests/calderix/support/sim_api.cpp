/*
 * Fills a table of function pointers from a loaded library and turns the simulator's journal and
 * recordings into vectors and short texts. The helpers call through that table, whose pointers
 * start as null, so it must be filled before they are used. Requests, RegisterWrites and
 * CountRequests each take a fresh copy of the journal through Journal, while Recording pages
 * through the samples itself.
 */
#include "support/sim_api.h"

#include <algorithm>
#include <cstdio>

#include "support/loaded_library.h"

namespace calderix::test {

// The pointers lead into the loaded library, so they are good only until it is unloaded; after
// another load the table has to be taken again.
SimApi SimApi::From(const LoadedLibrary& lib)
{
    SimApi api;
    api.Reset = CX_FN(lib, CxSim_Reset);
    api.Plug = CX_FN(lib, CxSim_Plug);
    api.Unplug = CX_FN(lib, CxSim_Unplug);
    api.Replug = CX_FN(lib, CxSim_Replug);
    api.DeviceCount = CX_FN(lib, CxSim_DeviceCount);
    api.SetRegister = CX_FN(lib, CxSim_SetRegister);
    api.GetRegister = CX_FN(lib, CxSim_GetRegister);
    api.WriteMemory = CX_FN(lib, CxSim_WriteMemory);
    api.ReadMemory = CX_FN(lib, CxSim_ReadMemory);
    api.AddFault = CX_FN(lib, CxSim_AddFault);
    api.ClearFaults = CX_FN(lib, CxSim_ClearFaults);
    api.JournalSize = CX_FN(lib, CxSim_JournalSize);
    api.JournalEntry = CX_FN(lib, CxSim_JournalEntry);
    api.ClearJournal = CX_FN(lib, CxSim_ClearJournal);
    api.OpenCount = CX_FN(lib, CxSim_OpenCount);
    api.SetPllRegister = CX_FN(lib, CxSim_SetPllRegister);
    api.GetPllRegister = CX_FN(lib, CxSim_GetPllRegister);
    api.HoldPllDone = CX_FN(lib, CxSim_HoldPllDone);
    api.SetAdcReady = CX_FN(lib, CxSim_SetAdcReady);
    api.AdcWrites = CX_FN(lib, CxSim_AdcWrites);
    api.SetBulkEndpoint = CX_FN(lib, CxSim_SetBulkEndpoint);
    api.SampleRate = CX_FN(lib, CxSim_SampleRate);
    api.SetStreamFormat = CX_FN(lib, CxSim_SetStreamFormat);
    api.SetOutputScale = CX_FN(lib, CxSim_SetOutputScale);
    api.SetInputScale = CX_FN(lib, CxSim_SetInputScale);
    api.SetInputSource = CX_FN(lib, CxSim_SetInputSource);
    api.SetInputRange = CX_FN(lib, CxSim_SetInputRange);
    api.AddBulkFault = CX_FN(lib, CxSim_AddBulkFault);
    api.RecordingLength = CX_FN(lib, CxSim_RecordingLength);
    api.ReadRecording = CX_FN(lib, CxSim_ReadRecording);
    api.ClearRecording = CX_FN(lib, CxSim_ClearRecording);
    api.SetRecordingLimit = CX_FN(lib, CxSim_SetRecordingLimit);
    api.InputFramesDelivered = CX_FN(lib, CxSim_InputFramesDelivered);
    return api;
}

std::vector<CxSimRequest> SimApi::Journal(int unit) const
{
    // A negative size is taken as 0, since cast to size_t it would ask for an enormous vector.
    std::vector<CxSimRequest> entries(static_cast<std::size_t>(std::max(JournalSize(unit), 0)));
    for (std::size_t i = 0; i < entries.size(); ++i) JournalEntry(unit, static_cast<int>(i), &entries[i]);
    return entries;
}

std::vector<std::string> SimApi::Requests(int unit) const
{
    std::vector<std::string> texts;
    for (const CxSimRequest& r : Journal(unit)) texts.push_back(Describe(r));
    return texts;
}

std::vector<std::string> SimApi::RegisterWrites(int unit) const
{
    std::vector<std::string> writes;
    for (const CxSimRequest& r : Journal(unit)) {
        if (r.direction != 0 || r.target != 0 || !r.ok) continue;
        int value;
        // The address is in r.value for both protocols. Request F5 carries the value in its index;
        // C0 carries it as two data bytes, high byte first, so 01 02 gives 0102.
        if (r.request == 0xF5) {
            value = r.index;
        } else if (r.request == 0xC0 && r.length >= 2) {
            value = r.data[0] << 8 | r.data[1];
        } else {
            continue;
        }
        char text[16];
        std::snprintf(text, sizeof text, "%04X=%04X", r.value, value);
        writes.push_back(text);
    }
    return writes;
}

std::vector<double> SimApi::Recording(int unit, int channel) const
{
    std::vector<double> values;
    long long first = 0;
    for (;;) {
        double chunk[4096];
        // Reads 4096 samples at a time until none come: 10000 samples arrive as 4096, 4096 and
        // 1808. A negative result also ends the loop and keeps what was read so far.
        const int n = ReadRecording(unit, channel, first, 4096, chunk);
        if (n <= 0) break;
        values.insert(values.end(), chunk, chunk + n);
        first += n;
    }
    return values;
}

int SimApi::CountRequests(int unit, int request) const
{
    int n = 0;
    // Failed requests count too, unlike in RegisterWrites.
    for (const CxSimRequest& r : Journal(unit)) n += r.request == request ? 1 : 0;
    return n;
}

std::string Describe(const CxSimRequest& r)
{
    char head[96];
    std::snprintf(head, sizeof head, "%s %s %02X v=%04X i=%04X n=%d", r.direction ? "IN" : "OUT",
                  r.target ? "other" : "dev", r.request, r.value, r.index, r.length);
    std::string text = head;
    // An IN request shows the bytes that arrived, an OUT request those it was to send.
    const int shown = r.direction ? r.moved : r.length;
    if (shown > 0) {
        text += " [";
        // Longer data is cut after 64 bytes; n= still gives the full length.
        for (int i = 0; i < shown && i < 64; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, i ? " %02x" : "%02x", r.data[i]);
            text += byte;
        }
        text += "]";
    }
    if (!r.ok) text += " failed";
    return text;
}

}  // namespace calderix::test
