#pragma once
// The kinds of path a reader of named files meets besides a regular file: a
// folder, a FIFO, a device node, a link that leads nowhere, a loop of links,
// and a regular file whose name is as long as a name may be (255 bytes).
// The device node is made in the folder itself (the zero device, 1:5) where
// the process may make one, so that a faulty writer replaces nothing of the
// system's; elsewhere /dev/zero is named.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_files.h"

namespace calderix::test {

enum class PathKind { Regular, Folder, Fifo, Device, DanglingLink, LinkLoop, LongName };

inline const char* NameOf(PathKind kind)
{
    switch (kind) {
    case PathKind::Regular: return "regular file";
    case PathKind::Folder: return "folder";
    case PathKind::Fifo: return "FIFO";
    case PathKind::Device: return "device node";
    case PathKind::DanglingLink: return "dangling link";
    case PathKind::LinkLoop: return "link loop";
    case PathKind::LongName: return "name of 255 bytes";
    }
    return "?";
}

inline std::vector<PathKind> EveryPathKind()
{
    return {PathKind::Regular,      PathKind::Folder,   PathKind::Fifo,    PathKind::Device,
            PathKind::DanglingLink, PathKind::LinkLoop, PathKind::LongName};
}

/// Makes a path of `kind` named after `stem` in `folder`; a regular file
/// (and the long-named one) holds `contents`, or is not made when
/// `makeRegular` is false (a path to be created).
inline std::string MakePath(const std::string& folder, const std::string& stem, PathKind kind,
                            const std::string& contents, bool makeRegular = true)
{
    const std::string path = folder + "/" + stem;
    switch (kind) {
    case PathKind::Regular:
        if (makeRegular) WriteFile(path, contents);
        return path;
    case PathKind::LongName: {
        const std::string name = folder + "/" + std::string(255 - stem.size(), 'n') + stem;
        if (makeRegular) WriteFile(name, contents);
        return name;
    }
    case PathKind::Folder: ::mkdir(path.c_str(), 0755); return path;
    case PathKind::Fifo: ::mkfifo(path.c_str(), 0644); return path;
    case PathKind::Device:
        if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) == 0) return path;
        return "/dev/zero";
    case PathKind::DanglingLink: (void)::symlink((folder + "/nothing-" + stem).c_str(), path.c_str()); return path;
    case PathKind::LinkLoop:
        (void)::symlink((path + ".other").c_str(), path.c_str());
        (void)::symlink(path.c_str(), (path + ".other").c_str());
        return path;
    }
    return path;
}

/// Lets a call that is blocked on the FIFO at `path` go on: opens both of
/// its ends without blocking and closes the writing one, so a blocked
/// reader sees the end of the data and a blocked writer finds a reader.
/// Returns the reading end (close it once the call has returned).
inline int ReleaseFifo(const std::string& path)
{
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    return reader;
}

}  // namespace calderix::test
