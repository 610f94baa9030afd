#include "core/library.h"

#include <atomic>
#include <memory>
#include <stdexcept>

#include "core/c_locale.h"
#include "core/calderix_app.h"
#include "core/device_tables.h"
#include "core/dvk_log.h"
#include "core/error_table.h"
#include "core/file_log.h"
#include "core/log.h"
#include "core/streams.h"
#include "core/user_folders.h"
#include "core/wav_jobs.h"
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

// The one owner of the loaded state.  Made on first use, inside the load, so
// that it outlives the unloader registered after it.
std::unique_ptr<LoadedState>& State()
{
    static std::unique_ptr<LoadedState> state;
    return state;
}

// Trivially destructible, so it still reads false once every object of the
// library has gone at process exit.
constinit std::atomic<bool> Loaded{false};

LoadedState& LoadedOrThrow()
{
    // The state itself, not the export gate: the unload still uses the
    // tables after the gate has closed.
    if (!State()) throw std::logic_error("the library is not loaded");
    return *State();
}

}  // namespace

void AttachProcess()
{
    if (Loaded.load() || State()) return;
    // The services the unload still uses come first, so they go last.
    dvk::LogLibraryLoad();
    FormatC("%s", "");  // the "C" locale of the log lines
    const std::string folder = LibraryFolder();
    LibraryFileLog().SetPath(folder.empty() ? std::string() : folder + "/Calderix.log");
    ResetLastErrorDetail();
    PrepareWavJobs();
    std::unique_ptr<LoadedState>& state = State();
    state = std::make_unique<LoadedState>();
    state->app.InitInstance();
    Loaded.store(true, std::memory_order_release);
}

void DetachProcess()
{
    // The gate closes first: from here on every export answers at once.
    if (!Loaded.exchange(false)) return;
    std::unique_ptr<LoadedState>& state = State();
    if (!state) return;
    // The WAV jobs end first, then the streams, before anything they use
    // goes.
    EndWavJobs();
    for (int i = 0; i < state->tables->SlotCount(); ++i) EndSlotStreams(i, 0);
    state->app.ExitInstance();
    LogEnabled = false;
    // The application object, then the tables (closing the slots' device
    // objects), then the USB layer (joining its event thread).
    state.reset();
}

bool IsLoaded() noexcept
{
    return Loaded.load(std::memory_order_acquire);
}

DeviceTables& Tables()
{
    return *LoadedOrThrow().tables;
}

usb::Backend& TheBackend()
{
    return *LoadedOrThrow().backend;
}

const std::string& ConfigFilePath()
{
    static const std::string none;
    return IsLoaded() && State() ? State()->app.ConfigFilePath() : none;
}

}  // namespace calderix
