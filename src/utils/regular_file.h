#pragma once
// Files a user names, read and written without ever waiting and without
// harm to what is not a file.
//
// Reading opens only a regular file: a folder, a FIFO, a device node, a link
// that leads nowhere or round in a loop is refused before it is opened, and
// what was opened is tested again, so no name can hold a reader on an open
// or hand it an endless stream.
//
// Writing replaces a regular file, or makes a new one, whole or not at all:
// the bytes go to a temporary file of a short name in the same folder (so a
// name as long as a name may be works too), which then takes the place of
// the file.  A link is followed to where it leads; a folder, a FIFO, a
// device node or a link loop is never replaced.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tessara {

/// Opens `file` (its name set) read-only when the name is a regular file.
/// False, with `reason` saying why, when it is none or cannot be opened.
bool open_regular_file(QFile& file, QString& reason);

/// Replaces the content of the file at `path` by `bytes` (an existing file
/// keeps its permissions).  False, with `reason` saying why (for a short
/// write also how many bytes went out), when the file is left as it was.
bool replace_regular_file(const QString& path, const QByteArray& bytes, QString& reason);

}  // namespace tessara
