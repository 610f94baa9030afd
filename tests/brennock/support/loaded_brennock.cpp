#include "support/loaded_brennock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

namespace brennock::test {

LoadedBrennock::LoadedBrennock(const std::string& built, const ScratchFolder& folder, bool withQualcommLibraries)
    : module_(folder.path() + "/module"), path_(module_ + "/libBrennock.so")
{
    std::filesystem::create_directories(module_);
    const auto copy = std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy_file(built, path_, copy);
    if (withQualcommLibraries) {
        std::filesystem::copy_file(BRENNOCK_TEST_FLASH_PATH, module_ + "/libTestFlash.so", copy);
        std::filesystem::copy_file(BRENNOCK_TEST_ENGINE_PATH, module_ + "/libTestEngine.so", copy);
    }
}

LoadedBrennock::~LoadedBrennock()
{
    for (void* h : standins_) ::dlclose(h);
    if (handle_ != nullptr) ::dlclose(handle_);
}

void* LoadedBrennock::StandinSymbol(const char* library, const char* name)
{
    if (handle_ == nullptr) throw std::logic_error("library not loaded");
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

std::string LoadedBrennock::TryLoad()
{
    if (handle_ != nullptr) return "already loaded";
    const std::string capture = module_ + "/.stderr";
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int fd = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    ::close(fd);
    handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* error = handle_ == nullptr ? ::dlerror() : nullptr;
    const std::string message = error != nullptr ? error : "";
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    loadStderr_ = Slurp(capture);
    std::filesystem::remove(capture);
    return message;
}

void LoadedBrennock::Load()
{
    const std::string error = TryLoad();
    ASSERT_NE(handle_, nullptr) << error;
}

void LoadedBrennock::Unload()
{
    ASSERT_NE(handle_, nullptr);
    for (void* h : standins_) ::dlclose(h);
    standins_.clear();
    ASSERT_EQ(::dlclose(handle_), 0) << ::dlerror();
    handle_ = nullptr;
    void* still = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (still != nullptr) {
        ::dlclose(still);
        FAIL() << "the library stayed in the process after it was unloaded";
    }
}

void* LoadedBrennock::Symbol(const char* name) const
{
    if (handle_ == nullptr) throw std::logic_error("library not loaded");
    void* f = ::dlsym(handle_, name);
    if (f == nullptr) throw std::runtime_error(std::string("no export ") + name);
    return f;
}

std::string LoadedBrennock::Snapshot() const
{
    const auto snapshot = reinterpret_cast<decltype(&::BkSim_StateSnapshot)>(Symbol("BkSim_StateSnapshot"));
    const int n = snapshot(nullptr, 0);
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    snapshot(text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

}  // namespace brennock::test
