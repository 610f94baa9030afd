#pragma once
// The module folder: the folder of the library's own file, where everything
// the library expects or writes beside itself lives; and the home folder.

#include <string>

namespace brennock {

/// The folder of the file this code was loaded from (of the program when the
/// code is linked into it), its links resolved, without a trailing slash;
/// empty when it cannot be found.
std::string FindModuleFolder();

/// The user's home folder: HOME, else the password database; empty when
/// neither gives one.
std::string HomeFolder();

}  // namespace brennock
