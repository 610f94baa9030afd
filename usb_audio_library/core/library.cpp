#include "core/library.h"

#include <memory>

#include "core/c_locale.h"
#include "core/calderix_app.h"
#include "core/device_tables.h"
#include "core/dvk_log.h"
#include "core/error_table.h"
#include "core/file_log.h"
#include "core/user_folders.h"
#include "usb/usb_layer.h"

namespace calderix {
namespace {

// Everything the library makes at load, in the order it is made; it goes in
// the reverse order.  Slots close their device objects before the USB layer
// itself goes.
struct LoadedState {
    std::unique_ptr<usb::Backend> backend = usb::CreateBackend();
    std::unique_ptr<DeviceTables> tables = std::make_unique<DeviceTables>();
    CalderixApp app;
};

LoadedState* Loaded = nullptr;

}  // namespace

void AttachProcess()
{
    if (Loaded != nullptr) return;
    // The services the unload still uses come first, so they go last.
    dvk::LogLibraryLoad();
    FormatC("%s", "");  // the "C" locale of the log lines
    const std::string folder = LibraryFolder();
    LibraryFileLog().SetPath(folder.empty() ? std::string() : folder + "/Calderix.log");
    ResetLastErrorDetail();
    Loaded = new LoadedState;
    Loaded->app.InitInstance();
}

void DetachProcess()
{
    if (Loaded == nullptr) return;
    Loaded->app.ExitInstance();
    // The application object, then the tables (closing the slots' device
    // objects), then the USB layer (joining its event thread).
    delete Loaded;
    Loaded = nullptr;
}

DeviceTables& Tables()
{
    return *Loaded->tables;
}

usb::Backend& TheBackend()
{
    return *Loaded->backend;
}

const std::string& ConfigFilePath()
{
    static const std::string none;
    return Loaded != nullptr ? Loaded->app.ConfigFilePath() : none;
}

}  // namespace calderix
