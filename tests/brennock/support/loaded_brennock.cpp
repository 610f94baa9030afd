#include "support/loaded_brennock.h"
#include "checkout_paths.h"

#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

namespace brennock::test {

LoadedBrennock::LoadedBrennock(const std::string& built, const ScratchFolder& folder, bool withQualcommLibraries)
    : module_(folder.path() + "/module"), library_(built, module_ + "/libBrennock.so")
{
    if (withQualcommLibraries) {
        const auto copy = std::filesystem::copy_options::overwrite_existing;
        std::filesystem::copy_file(BRENNOCK_TEST_FLASH_PATH, module_ + "/libTestFlash.so", copy);
        std::filesystem::copy_file(BRENNOCK_TEST_ENGINE_PATH, module_ + "/libTestEngine.so", copy);
    }
}

LoadedBrennock::~LoadedBrennock()
{
    for (void* h : standins_) ::dlclose(h);
}

void* LoadedBrennock::StandinSymbol(const char* library, const char* name)
{
    if (!library_.loaded()) throw std::logic_error("library not loaded");
    // RTLD_NOLOAD finds a copy that is already in the process and loads nothing itself, so a
    // missing dependency becomes an error. The handle still counts as a reference that must be
    // closed.
    void* h = ::dlopen((module_ + "/" + library).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (h == nullptr) throw std::runtime_error(std::string("not loaded beside the library: ") + library);
    standins_.push_back(h);
    void* f = ::dlsym(h, name);
    if (f == nullptr) throw std::runtime_error(std::string("no control ") + name);
    return f;
}

std::vector<std::string> LoadedBrennock::logLines() const
{
    return LogLines(Slurp(logPath()));
}

void LoadedBrennock::Unload()
{
    for (void* h : standins_) ::dlclose(h);
    // Without this the destructor would close the same handles a second time.
    standins_.clear();
    library_.Unload();
}

std::string LoadedBrennock::Snapshot() const
{
    const auto snapshot = reinterpret_cast<decltype(&::BkSim_StateSnapshot)>(Symbol("BkSim_StateSnapshot"));
    const int n = snapshot(nullptr, 0);
    // The extra byte takes the terminator, which the resize below drops.
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    snapshot(text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

}  // namespace brennock::test
