// Output and input streaming.

#include "calderix.h"
#include "core/export_guard.h"
#include "core/log.h"
#include "core/streams.h"

using calderix::GuardedExport;
using calderix::GuardedVoidExport;
using calderix::SlotExport;
namespace err = calderix::err;

// Starts, feeds, drains and stops the analog output and input streams. Calls by DeviceID are
// resolved to a slot index, and the start and stop paths hand the implementation both numbers. The
// stop calls return nothing, so they do their own lookup inside GuardedVoidExport, and the error
// counters take a DeviceIndex directly.
CALDERIX_API int StartAO(int DeviceID)
{
    return SlotExport("StartAO", DeviceID, [&](int index) { return calderix::StartAOImpl(index, DeviceID); });
}

CALDERIX_API int WriteDoubleData(int DeviceID, int layout, double** rows, int channelCount, int samplesPerChannel,
                                 double timeoutSeconds)
{
    return SlotExport("WriteDoubleData", DeviceID, [&](int index) {
        // Layout comes before the counts here, whereas ReadDoubleData puts samplesPerChannel ahead
        // of layout; all are int, so a swap compiles unnoticed.
        return calderix::WriteDoubleDataImpl(index, layout, rows, channelCount, samplesPerChannel, timeoutSeconds);
    });
}

CALDERIX_API int WaitAODone(int DeviceID, double timeoutSeconds)
{
    return SlotExport("WaitAODone", DeviceID,
                      [&](int index) { return calderix::WaitAODoneImpl(index, timeoutSeconds); });
}

CALDERIX_API void StopAO(int DeviceID)
{
    GuardedVoidExport("StopAO", [&] {
        // Logged before the lookup, so a stop request for a DeviceID without a slot is recorded
        // too.
        CX_INFO("StopAO", "DeviceID[%d] start Stop AO", DeviceID);
        const int index = calderix::GetDeviceIndexByStructure(DeviceID);
        // Slot 0 is valid, hence the test for >= 0. A negative index ends the call quietly, since
        // there is no result to report it with.
        if (index >= 0) calderix::StopAOImpl(index, DeviceID);
    });
}

CALDERIX_API int Clear_AO_Buffer(int DeviceID)
{
    return SlotExport("Clear_AO_Buffer", DeviceID, [](int index) { return calderix::ClearAOBufferImpl(index); });
}

CALDERIX_API int Get_AO_ErrCnt(int DeviceIndex, unsigned short* errorCount, unsigned char* sof, unsigned char* eof,
                               unsigned char* be)
{
    return GuardedExport("Get_AO_ErrCnt", [&] {
        // All four outputs are required; a caller interested in one counter must still supply the
        // others.
        if (errorCount == nullptr || sof == nullptr || eof == nullptr || be == nullptr) return err::InvalidPara;
        // A number that is not a slot gives OpenUsbDevice here, while DA_Relay_Control answers
        // DeviceIndexNotFound for the same test.
        if (!calderix::Tables().IsSlot(DeviceIndex)) return err::OpenUsbDevice;
        return calderix::GetAOErrCntImpl(DeviceIndex, errorCount, sof, eof, be);
    });
}

CALDERIX_API int StartAI(int DeviceID)
{
    return SlotExport("StartAI", DeviceID, [&](int index) { return calderix::StartAIImpl(index, DeviceID); });
}

CALDERIX_API int ReadDoubleData(int DeviceID, int samplesPerChannel, int layout, double** rows, double timeoutSeconds)
{
    return SlotExport("ReadDoubleData", DeviceID, [&](int index) {
        return calderix::ReadDoubleDataImpl(index, samplesPerChannel, layout, rows, timeoutSeconds);
    });
}

CALDERIX_API void StopAI(int DeviceID)
{
    GuardedVoidExport("StopAI", [&] {
        CX_INFO("StopAI", "DeviceID[%d] start Stop AI", DeviceID);
        const int index = calderix::GetDeviceIndexByStructure(DeviceID);
        if (index >= 0) calderix::StopAIImpl(index, DeviceID);
    });
}

CALDERIX_API int Clear_Buffer(int DeviceID, int direction)
{
    // Unlike Clear_AO_Buffer, this takes the direction from the caller.
    return SlotExport("Clear_Buffer", DeviceID, [&](int index) { return calderix::ClearBufferImpl(index, direction); });
}

CALDERIX_API int Get_AI_ErrCnt(int DeviceIndex, unsigned short* errorCount)
{
    return GuardedExport("Get_AI_ErrCnt", [&] {
        if (errorCount == nullptr) return err::InvalidPara;
        // Follows the pointer test, so a null errorCount is reported as InvalidPara even when the
        // index is bad too.
        if (!calderix::Tables().IsSlot(DeviceIndex)) return err::OpenUsbDevice;
        return calderix::GetAIErrCntImpl(DeviceIndex, errorCount);
    });
}
