#include "core/library.h"

#include <memory>

#include "core/calderix_app.h"
#include "core/error_table.h"
#include "core/file_log.h"
#include "core/user_folders.h"

namespace calderix {
namespace {

struct LoadedState {
    CalderixApp app;
};

LoadedState* Loaded = nullptr;

}  // namespace

void AttachProcess() {
    if (Loaded != nullptr) return;
    const std::string folder = LibraryFolder();
    LibraryFileLog().SetPath(folder.empty() ? std::string() : folder + "/Calderix.log");
    ResetLastErrorDetail();
    Loaded = new LoadedState;
    Loaded->app.InitInstance();
}

void DetachProcess() {
    if (Loaded == nullptr) return;
    Loaded->app.ExitInstance();
    delete Loaded;
    Loaded = nullptr;
}

const std::string& ConfigFilePath() {
    static const std::string none;
    return Loaded != nullptr ? Loaded->app.ConfigFilePath() : none;
}

}  // namespace calderix
