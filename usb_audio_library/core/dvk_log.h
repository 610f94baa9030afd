#pragma once
// The library's logging channel, with the five calls the library makes.
//
// A channel opened by LogInit(id, name) writes to <folder>/<name>.log, where
// the folder is the one given to SetLogFolder before (the library gives
// Dvk_Config/Log).  A line is
//
//   2025-02-03 09:05:07.042 INFO  [tid] <formatted text>
//
// SetLogLevel(level, sync): lines below `level` are dropped; sync non-zero
// writes every line through to the file at once (failure lines, flag 1, are
// always written through).  Every call may come from any thread.

#include <string>

namespace calderix::dvk {

/// The logging library's own load: makes its state.  The library calls it
/// first at its load, so that the state outlives everything made after it,
/// as an imported library outlives the library that imports it.
void LogLibraryLoad();

void SetLogFolder(const std::string& folder);

/// 0 when the channel is ready; -1 when its folder or file cannot be made.
int LogInit(int channelId, const char* name);
void SetLogLevel(int level, int sync);
void LogWrite(int channelId, int level, int flag, const char* format, ...) __attribute__((format(printf, 4, 5)));
/// Writes out what is pending on every channel.
void LogSyncAll();
void LogDeinit(int channelId);

}  // namespace calderix::dvk
