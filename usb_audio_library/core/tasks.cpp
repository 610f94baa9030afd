/*
 * Lists and removes running stream tasks, and runs a short trial input on a device. No task list
 * is stored: RunningSlots rebuilds it from the run flags on each query, so a task's position can
 * shift between two calls. The slot number inside the task name is what stays fixed;
 * GetTaskNameImpl writes it and RemoveTaskByTaskNameImpl parses it back. RemoveTaskImpl goes from
 * a device to its task by comparing device names.
 */
#include "core/tasks.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/channels.h"
#include "core/device_tables.h"
#include "core/devices.h"
#include "core/error_codes.h"
#include "core/library.h"
#include "core/log.h"
#include "core/sample_timing.h"
#include "core/stream_threads.h"
#include "core/streams.h"

namespace calderix {
namespace {

// The slots whose direction runs, in ascending order.
std::vector<int> RunningSlots(bool output)
{
    DeviceTables& t = Tables();
    std::vector<int> slots;
    for (int i = 0; i < t.SlotCount(); ++i) {
        const DeviceSlot& slot = t.Slot(i);
        if (output ? slot.AoRunning.load() : slot.AiRunning.load()) slots.push_back(i);
    }
    return slots;
}

// The target must hold 256 bytes; longer text is cut to 255 characters and still terminated.
void CopyText(char* to, const std::string& text)
{
    std::snprintf(to, 256, "%s", text.c_str());
}

}  // namespace

int GetTaskNumImpl(int* aoTaskCount, int* aiTaskCount)
{
    *aoTaskCount = static_cast<int>(RunningSlots(true).size());
    *aiTaskCount = static_cast<int>(RunningSlots(false).size());
    return 0;
}

int GetTaskNameImpl(bool output, int n, char* taskName, char* deviceName)
{
    const int invalid = output ? err::InvalidAoTaskIndex : err::InvalidAiTaskIndex;
    DeviceTables& t = Tables();
    if (t.SlotCount() == 0 || n < 0 || n >= t.SlotCount()) return invalid;
    const std::vector<int> slots = RunningSlots(output);
    // n counts running slots, not all slots: with slots 1 and 3 running, n = 1 gives slot 3 and
    // the name AO_Task_Index(3), while n = 2 is invalid.
    if (n >= static_cast<int>(slots.size())) return invalid;
    const int slot = slots[static_cast<std::size_t>(n)];
    CopyText(deviceName, t.SlotDeviceName[static_cast<std::size_t>(slot)].data());
    CopyText(taskName, (output ? "AO_Task_Index(" : "AI_Task_Index(") + std::to_string(slot) + ")");
    return 0;
}

// Here n is a position in the slot table, whether or not anything runs there, unlike in
// GetTaskNameImpl.
int GetTaskInfoImpl(int n, char* text)
{
    DeviceTables& t = Tables();
    if (t.SlotCount() == 0 || n < 0 || n >= t.SlotCount()) return err::InvalidTaskIndex;
    const DeviceIndexMapEntry entry = t.DeviceIndexMap[static_cast<std::size_t>(n)];
    char info[256];
    std::snprintf(info, sizeof info, "DevSize(%d)%sUSB_Index(%d)USB_DeviceID(%d)", t.SlotCount(),
                  t.SlotDeviceName[static_cast<std::size_t>(n)].data(), entry.DeviceIndex, entry.DeviceID);
    CopyText(text, info);
    return 0;
}

int RemoveTaskByTaskNameImpl(bool output, const char* taskName)
{
    const char* prefix = output ? "AO_Task_Index" : "AI_Task_Index";
    const int badName = output ? err::InvalidAoTaskName : err::InvalidAiTaskName;
    const int badIndex = output ? err::InvalidAoTaskIndex : err::InvalidAiTaskIndex;
    if (std::strncmp(taskName, prefix, 13) != 0) return badName;
    const std::size_t length = std::strlen(taskName);
    // The shortest valid name, AO_Task_Index(3), has 16 characters: 13 of prefix, a bracket, one
    // digit and a bracket. The number then takes 16 - 14 - 1 = 1 character.
    if (length < 14 + 2) return badName;
    // From the 15th character on, less the last one: the number.
    const std::string number(taskName + 14, length - 14 - 1);
    // Without this test, text with no digit would become 0 in atoi and remove the task of slot 0.
    if (number.find_first_of("0123456789") == std::string::npos) return badName;
    const int index = std::atoi(number.c_str());
    if (output) {
        CX_INFO("RemoveAOTaskByTaskName", "AOTaskIndex[%d]", index);
    } else {
        CX_INFO("RemoveAITaskByTaskName", "AITaskIndex[%d]", index);
    }
    DeviceTables& t = Tables();
    if (index < 0 || index >= t.SlotCount()) return badIndex;
    DeviceSlot& slot = t.Slot(index);
    // The owner's next write or read reports the removal.
    if (output) {
        // The order matters: with the removed flag up first, EndWith won't replace the code stored
        // next, and the code is in place before the error flag announces it. StopAOImpl later
        // finds the removed flag and skips its own stop.
        slot.AoTaskRemovedFlags = true;
        slot.AoErrorCode.store(badIndex, std::memory_order_release);
        slot.AoErrorFlags = true;
        slot.AoRunning = false;
        StopWrThread(index, 2000, false, false);
    } else {
        slot.AiTaskRemovedFlags = true;
        slot.AiErrorCode.store(badIndex, std::memory_order_release);
        slot.AiErrorFlags = true;
        slot.AiRunning = false;
        StopRdThread(index, 2000, false, false);
    }
    return 0;
}

int RemoveTaskImpl(int direction, int DeviceID)
{
    const bool output = direction != 0;
    int count = 0;
    GetUsbDeviceCountImpl(&count);
    // With 2 devices the highest valid ID is 1; with none, even 0 is refused.
    if (DeviceID > count - 1) return output ? err::InvalidAoTaskIndex : err::InvalidAiTaskIndex;
    char name[256] = {};
    // An empty name matches no task, so a failed lookup removes nothing and the call still returns
    // 0.
    if (GetUsbDeviceNameImpl(DeviceID, name) != 0) name[0] = '\0';
    const int running = static_cast<int>(RunningSlots(output).size());
    for (int n = 0; n < running; ++n) {
        char task[256] = {}, device[256] = {};
        if (GetTaskNameImpl(output, n, task, device) != 0) continue;
        if (name[0] != '\0' && std::strcmp(device, name) == 0) {
            RemoveTaskByTaskNameImpl(output, task);
            // Only the first match is removed. The list is rebuilt on each lookup, so after a
            // removal n and running would no longer fit it.
            break;
        }
    }
    return 0;
}

// Starts the input, lets it run for 500 ms and stops it again, with another 500 ms before
// returning, so the caller is blocked for at least a second. No samples are read, and the rate and
// sample count handed back by the timing call are dropped.
int DvkInitImpl(int DeviceID)
{
    if (const int rc = CreateAiChannelImpl(DeviceID); rc != 0) return rc;
    const int index = GetDeviceIndexByStructure(DeviceID);
    if (index < 0) return err::DeviceIndexNotFound;
    double rate = 0;
    int samples = 0;
    if (const int rc = DaqTimingImpl(index, 0, 48000.0, 24000, &rate, &samples); rc != 0) return rc;
    if (const int rc = StartAIImpl(index, DeviceID); rc != 0) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    StopAIImpl(index, DeviceID);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return 0;
}

}  // namespace calderix
