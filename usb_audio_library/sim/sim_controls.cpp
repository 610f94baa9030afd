// The exported controls of the simulated bus (see calderix_sim.h).

#include <cstring>

#include "sim/calderix_sim.h"
#include "sim/sim_bus.h"

using calderix::sim::CurrentBus;
using calderix::sim::SimBus;

namespace {

// Turns a yes/no outcome into the C convention of the exported calls, 0 for success and -1 for
// failure. The calls that return a count or a value do not go through it and give their own -1.
int Result(bool ok)
{
    return ok ? 0 : -1;
}

}  // namespace

// A reset without a current bus does nothing, and with no return value the caller cannot tell.
CALDERIX_SIM_API void CxSim_Reset(void)
{
    if (SimBus* bus = CurrentBus()) bus->Reset();
}

// The result is what Plug returns, the unit number that the other calls take, or -1 when there is
// no current bus.
CALDERIX_SIM_API int CxSim_Plug(int position, unsigned short vendorId, unsigned short productId,
                                const char* friendlyName, const char* serialNumber, int boardVersion)
{
    SimBus* bus = CurrentBus();
    if (bus == nullptr) return -1;
    // Null names become empty strings here, because building a std::string from a null pointer is
    // undefined behaviour.
    return bus->Plug(position, vendorId, productId, friendlyName ? friendlyName : "", serialNumber ? serialNumber : "",
                     boardVersion);
}

CALDERIX_SIM_API int CxSim_Unplug(int unit)
{
    SimBus* bus = CurrentBus();
    // The null test must stay on the left: the short circuit is what keeps a missing bus from
    // being dereferenced. The other calls that combine their checks with && rely on the same
    // order.
    return Result(bus != nullptr && bus->Unplug(unit));
}

CALDERIX_SIM_API int CxSim_Replug(int unit, int position)
{
    SimBus* bus = CurrentBus();
    return Result(bus != nullptr && bus->Replug(unit, position));
}

CALDERIX_SIM_API int CxSim_DeviceCount(void)
{
    SimBus* bus = CurrentBus();
    return bus == nullptr ? -1 : bus->Count();
}

CALDERIX_SIM_API int CxSim_SetRegister(int unit, unsigned short address, unsigned short value)
{
    SimBus* bus = CurrentBus();
    return Result(bus != nullptr && bus->SetRegister(unit, address, value));
}

// The return type is wider than a register so that -1 stays distinct from the values 0 to 65535.
CALDERIX_SIM_API int CxSim_GetRegister(int unit, unsigned short address)
{
    SimBus* bus = CurrentBus();
    return bus == nullptr ? -1 : bus->GetRegister(unit, address);
}

CALDERIX_SIM_API int CxSim_WriteMemory(int unit, int wireAddress, const unsigned char* data, int length)
{
    SimBus* bus = CurrentBus();
    // A null buffer is refused even for a length of zero, unlike CxSim_AdcWrites and
    // CxSim_ReadRecording, which accept null when nothing is asked for.
    return Result(bus != nullptr && data != nullptr && bus->WriteMemory(unit, wireAddress, data, length));
}

CALDERIX_SIM_API int CxSim_ReadMemory(int unit, int wireAddress, unsigned char* data, int length)
{
    SimBus* bus = CurrentBus();
    return Result(bus != nullptr && data != nullptr && bus->ReadMemory(unit, wireAddress, data, length));
}

CALDERIX_SIM_API int CxSim_AddFault(int unit, int request, int kind, int skip, int count, int param)
{
    SimBus* bus = CurrentBus();
    // The kinds are checked as one range, so a new kind must be numbered between CXSIM_FAIL and
    // CXSIM_SHORT_READ or this test has to change. A count of 0 is refused, while -1 means
    // forever.
    if (bus == nullptr || kind < CXSIM_FAIL || kind > CXSIM_SHORT_READ || count == 0) return -1;
    // The values fill Fault by position, so their order must follow the member order of the
    // struct.
    return Result(bus->AddFault(unit, calderix::sim::Fault{request, kind, skip, count, param}));
}

CALDERIX_SIM_API int CxSim_ClearFaults(int unit)
{
    SimBus* bus = CurrentBus();
    return Result(bus != nullptr && bus->ClearFaults(unit));
}

CALDERIX_SIM_API int CxSim_JournalSize(int unit)
{
    SimBus* bus = CurrentBus();
    return bus == nullptr ? -1 : bus->JournalSize(unit);
}

CALDERIX_SIM_API int CxSim_JournalEntry(int unit, int i, CxSimRequest* entry)
{
    SimBus* bus = CurrentBus();
    // The entry pointer is tested before it is dereferenced to form the reference argument.
    return Result(bus != nullptr && entry != nullptr && bus->JournalEntry(unit, i, *entry));
}

CALDERIX_SIM_API int CxSim_ClearJournal(int unit)
{
    SimBus* bus = CurrentBus();
    return Result(bus != nullptr && bus->ClearJournal(unit));
}

CALDERIX_SIM_API int CxSim_OpenCount(int unit)
{
    SimBus* bus = CurrentBus();
    return bus == nullptr ? -1 : bus->OpenCount(unit);
}

CALDERIX_SIM_API int CxSim_SetPllRegister(int unit, int pll, unsigned short address, unsigned short value)
{
    SimBus* bus = CurrentBus();
    return Result(bus != nullptr && bus->SetPllRegister(unit, pll, address, value));
}

CALDERIX_SIM_API int CxSim_GetPllRegister(int unit, int pll, unsigned short address)
{
    SimBus* bus = CurrentBus();
    return bus == nullptr ? -1 : bus->GetPllRegister(unit, pll, address);
}

CALDERIX_SIM_API int CxSim_HoldPllDone(int unit, int hold)
{
    SimBus* bus = CurrentBus();
    // Any nonzero value counts as true, as usual in C.
    return Result(bus != nullptr && bus->HoldPllDone(unit, hold != 0));
}

CALDERIX_SIM_API int CxSim_SetAdcReady(int unit, int ready)
{
    SimBus* bus = CurrentBus();
    return Result(bus != nullptr && bus->SetAdcReady(unit, ready != 0));
}

CALDERIX_SIM_API int CxSim_AdcWrites(int unit, unsigned short* words, int max)
{
    SimBus* bus = CurrentBus();
    // Null is accepted only when max is zero or less, since no word can then be stored.
    if (bus == nullptr || (words == nullptr && max > 0)) return -1;
    return bus->AdcWrites(unit, words, max);
}

CALDERIX_SIM_API int CxSim_SetBulkEndpoint(int unit, int address, int maxPacketSize)
{
    SimBus* bus = CurrentBus();
    // The range is tested before the cast, which would otherwise fold a wrong address onto a valid
    // one: 0x181 would become 0x81.
    return Result(bus != nullptr && address >= 0 && address <= 255 &&
                  bus->SetBulkEndpoint(unit, static_cast<uint8_t>(address), maxPacketSize));
}

CALDERIX_SIM_API double CxSim_SampleRate(int unit, int direction)
{
    SimBus* bus = CurrentBus();
    return bus == nullptr ? -1 : bus->SampleRate(unit, direction);
}

CALDERIX_SIM_API int CxSim_SetStreamFormat(int unit, int outChannels, int inChannels)
{
    SimBus* bus = CurrentBus();
    return Result(bus != nullptr && bus->SetStreamFormat(unit, outChannels, inChannels));
}

CALDERIX_SIM_API int CxSim_SetOutputScale(int unit, int channel, double codesPerVolt)
{
    SimBus* bus = CurrentBus();
    return Result(bus != nullptr && bus->SetOutputScale(unit, channel, codesPerVolt));
}

CALDERIX_SIM_API int CxSim_SetInputScale(int unit, int channel, double codesPerVolt)
{
    SimBus* bus = CurrentBus();
    return Result(bus != nullptr && bus->SetInputScale(unit, channel, codesPerVolt));
}

// What a and b mean depends on the kind: a constant uses a alone, a sine takes amplitude and
// frequency, a ramp takes start and step per frame, and a loopback reads a as the output channel.
// They are passed on unchecked.
CALDERIX_SIM_API int CxSim_SetInputSource(int unit, int channel, int kind, double a, double b)
{
    SimBus* bus = CurrentBus();
    if (kind < CXSIM_SOURCE_CONSTANT || kind > CXSIM_SOURCE_LOOPBACK) return -1;
    return Result(bus != nullptr && bus->SetInputSource(unit, channel, calderix::sim::InputSource{kind, a, b}));
}

CALDERIX_SIM_API int CxSim_SetInputRange(int unit, int channel, int range)
{
    SimBus* bus = CurrentBus();
    return Result(bus != nullptr && bus->SetInputRange(unit, channel, range));
}

CALDERIX_SIM_API int CxSim_AddBulkFault(int unit, int address, int kind, int skip, int count, int param)
{
    SimBus* bus = CurrentBus();
    // A count of 0 must not get through: BulkBegin only counts down positive counts, so a stored 0
    // would act like -1 and never run out.
    if (bus == nullptr || kind < CXSIM_BULK_BEGIN_FAIL || kind > CXSIM_BULK_SHORT || count == 0 || address < 0 ||
        address > 255) {
        return -1;
    }
    return Result(
        bus->AddBulkFault(unit, calderix::sim::BulkFault{static_cast<uint8_t>(address), kind, skip, count, param}));
}

CALDERIX_SIM_API long long CxSim_RecordingLength(int unit)
{
    SimBus* bus = CurrentBus();
    return bus == nullptr ? -1 : bus->RecordingLength(unit);
}

CALDERIX_SIM_API int CxSim_ReadRecording(int unit, int channel, long long first, int count, double* values)
{
    SimBus* bus = CurrentBus();
    // As with the converter words, a null buffer passes only when no values are requested.
    if (bus == nullptr || (values == nullptr && count > 0)) return -1;
    return bus->ReadRecording(unit, channel, first, count, values);
}

CALDERIX_SIM_API int CxSim_ClearRecording(int unit)
{
    SimBus* bus = CurrentBus();
    return Result(bus != nullptr && bus->ClearRecording(unit));
}

CALDERIX_SIM_API long long CxSim_InputFramesDelivered(int unit)
{
    SimBus* bus = CurrentBus();
    return bus == nullptr ? -1 : bus->InputFramesDelivered(unit);
}

// The limit counts single values over all output channels, not frames: 1000 values on two channels
// keep 500 frames.
CALDERIX_SIM_API int CxSim_SetRecordingLimit(int unit, long long values)
{
    SimBus* bus = CurrentBus();
    return Result(bus != nullptr && bus->SetRecordingLimit(unit, values));
}
