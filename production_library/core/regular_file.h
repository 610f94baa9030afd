#pragma once
// Files the library opens by a name a caller, a setting or the module folder
// gives.  Only a regular file is ever opened for reading: a folder, a FIFO, a
// device node, a link that leads nowhere or round in a loop is refused before
// it is opened, and what was opened is tested again, so no name can make a
// call wait on an open or a read.

#include <string>

namespace brennock {

/// Whether `path` names a regular file (links followed).
bool IsRegularFile(const std::string& path);

/// A descriptor of `path` opened for reading, or -1 when it is no regular
/// file or cannot be opened.  The caller closes it.
int OpenRegularFileForReading(const std::string& path);

/// The whole content of the regular file at `path`; false when it is none
/// or cannot be read.
bool ReadRegularFile(const std::string& path, std::string& content);

}  // namespace brennock
