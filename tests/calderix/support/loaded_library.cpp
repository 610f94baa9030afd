/*
 * Gives the copied library a home folder of its own and loads it while HOME and XDG_CONFIG_HOME
 * hold the test's values, which are put back once the load is over.
 */
#include "support/loaded_library.h"

#include <cstdlib>
#include <filesystem>

namespace calderix::test {

LoadedLibrary::LoadedLibrary(const std::string& built, const TempDir& dir)
    : folder_(dir.path() + "/lib"), home_(dir.path() + "/home"), library_(built, folder_ + "/libCalderix.so")
{
    std::filesystem::create_directories(home_);
}

namespace {

// An environment variable set (or unset, for an empty value) for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        // Copied, because setenv or unsetenv may invalidate the pointer getenv returned.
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
    // Both guards restore their variables even if the load throws.
    ScopedEnv home("HOME", home_);
    ScopedEnv config("XDG_CONFIG_HOME", configHome_);
    library_.Load();
}

}  // namespace calderix::test
