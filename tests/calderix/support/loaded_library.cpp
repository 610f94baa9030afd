#include "support/loaded_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

namespace calderix::test {
namespace {

// Standard error of this process goes to a file for one scope.
class StderrToFile {
public:
    explicit StderrToFile(std::string path) : path_(std::move(path))
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrToFile() { Restore(); }
    std::string Restore()
    {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
        return ReadFile(path_);
    }

private:
    std::string path_;
    int saved_ = -1;
};

}  // namespace

LoadedLibrary::LoadedLibrary(const std::string& built, const TempDir& dir)
    : folder_(dir.path() + "/lib"), path_(folder_ + "/libCalderix.so"), home_(dir.path() + "/home")
{
    std::filesystem::create_directories(folder_);
    std::filesystem::create_directories(home_);
    std::filesystem::copy_file(built, path_, std::filesystem::copy_options::overwrite_existing);
}

LoadedLibrary::~LoadedLibrary()
{
    if (handle_ != nullptr) ::dlclose(handle_);
}

namespace {

// An environment variable set (or unset, for an empty value) for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value.empty()) {
            ::unsetenv(name);
        } else {
            ::setenv(name, value.c_str(), 1);
        }
    }
    ~ScopedEnv()
    {
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace

void LoadedLibrary::Load()
{
    ASSERT_EQ(handle_, nullptr);
    ScopedEnv home("HOME", home_);
    ScopedEnv config("XDG_CONFIG_HOME", configHome_);
    StderrToFile capture(folder_ + "/stderr.txt");
    handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    loadStderr_ = capture.Restore();
    ASSERT_NE(handle_, nullptr) << ::dlerror();
}

void LoadedLibrary::Unload()
{
    ASSERT_NE(handle_, nullptr);
    ASSERT_EQ(::dlclose(handle_), 0) << ::dlerror();
    handle_ = nullptr;
    void* still = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (still != nullptr) {
        ::dlclose(still);
        FAIL() << "the library stayed in the process after it was unloaded";
    }
}

void* LoadedLibrary::Symbol(const char* name) const
{
    if (handle_ == nullptr) throw std::logic_error("library not loaded");
    void* f = ::dlsym(handle_, name);
    if (f == nullptr) throw std::runtime_error(std::string("no export ") + name);
    return f;
}

}  // namespace calderix::test
