#include "core/stream_threads.h"

#include "core/device_tables.h"
#include "core/library.h"

namespace calderix {
namespace {

void Join(StreamThread& t)
{
    if (t.thread.joinable()) t.thread.join();
}

}  // namespace

void StopWrThread(int DeviceIndex, int, bool, bool)
{
    Join(Tables().Slot(DeviceIndex).AoThread);
}

void StopRdThread(int DeviceIndex, int, bool, bool)
{
    Join(Tables().Slot(DeviceIndex).AiThread);
}

}  // namespace calderix
