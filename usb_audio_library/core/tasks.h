#pragma once
// Stream tasks: the running directions of the slots, by name, and the
// start-up exercise of the input path.

namespace calderix {

int GetTaskNumImpl(int* aoTaskCount, int* aiTaskCount);
int GetTaskNameImpl(bool output, int n, char* taskName, char* deviceName);
int GetTaskInfoImpl(int n, char* text);
int RemoveTaskByTaskNameImpl(bool output, const char* taskName);
int RemoveTaskImpl(int direction, int DeviceID);
int DvkInitImpl(int DeviceID);

}  // namespace calderix
