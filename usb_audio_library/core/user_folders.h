#pragma once
// Folders of the user and of the library on this platform.

#include <string>

namespace calderix {

/// The user's home folder: HOME, else the password database; empty when
/// neither gives one.
std::string HomeFolder();

/// The user's Documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs in the
/// user's configuration folder (XDG_CONFIG_HOME, else ~/.config), else
/// ~/Documents.  Empty when there is no home folder.  The folder need not
/// exist yet.
std::string DocumentsFolder();

/// The folder of the file this library was loaded from (of the program when
/// the code is linked into it), without a trailing slash; empty when unknown.
std::string LibraryFolder();

}  // namespace calderix
