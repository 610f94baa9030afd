// Stream tasks and the start-up exercise.

#include "calderix.h"
#include "core/export_guard.h"
#include "core/tasks.h"

using calderix::GuardedExport;
namespace err = calderix::err;

// Lists, describes and removes stream tasks, and runs the start-up exercise. Everything goes
// through GuardedExport without a slot lookup, since tasks are addressed by number, by name or by
// a DeviceID passed on as given. The input and output variants share one implementation and differ
// in a bool argument.
CALDERIX_API int GetTaskNum(int* aoTaskCount, int* aiTaskCount)
{
    return GuardedExport("GetTaskNum", [&] {
        // Both counts are needed, so nothing is written when either pointer is null.
        if (aoTaskCount == nullptr || aiTaskCount == nullptr) return err::InvalidPara;
        return calderix::GetTaskNumImpl(aoTaskCount, aiTaskCount);
    });
}

CALDERIX_API int GetAITaskName(int n, char* taskName, char* deviceName)
{
    return GuardedExport("GetAITaskName", [&] {
        if (taskName == nullptr || deviceName == nullptr) return err::InvalidPara;
        // False selects the input tasks; GetAOTaskName passes true to the same function.
        return calderix::GetTaskNameImpl(false, n, taskName, deviceName);
    });
}

CALDERIX_API int GetAOTaskName(int n, char* taskName, char* deviceName)
{
    return GuardedExport("GetAOTaskName", [&] {
        if (taskName == nullptr || deviceName == nullptr) return err::InvalidPara;
        return calderix::GetTaskNameImpl(true, n, taskName, deviceName);
    });
}

CALDERIX_API int GetTaskInfo(int n, char* text)
{
    return GuardedExport("GetTaskInfo", [&] {
        if (text == nullptr) return err::InvalidPara;
        return calderix::GetTaskInfoImpl(n, text);
    });
}

CALDERIX_API int RemoveAITaskByTaskName(const char* taskName)
{
    return GuardedExport("RemoveAITaskByTaskName", [&] {
        if (taskName == nullptr) return err::InvalidPara;
        // The flag must match the export: with true this would act on output tasks.
        return calderix::RemoveTaskByTaskNameImpl(false, taskName);
    });
}

CALDERIX_API int RemoveAOTaskByTaskName(const char* taskName)
{
    return GuardedExport("RemoveAOTaskByTaskName", [&] {
        if (taskName == nullptr) return err::InvalidPara;
        return calderix::RemoveTaskByTaskNameImpl(true, taskName);
    });
}

CALDERIX_API int RemoveTask(int direction, int DeviceID)
{
    // Direction comes before DeviceID, the reverse of exports such as Clear_Buffer; both are int,
    // so check the order when adding a call.
    return GuardedExport("RemoveTask", [&] { return calderix::RemoveTaskImpl(direction, DeviceID); });
}

CALDERIX_API int Dvk_Init(int DeviceID)
{
    return GuardedExport("Dvk_Init", [&] { return calderix::DvkInitImpl(DeviceID); });
}
