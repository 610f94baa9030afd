/*
 * Holds the process-wide platform, module folder and state in one heap object. AttachProcess must
 * come before State, ThePlatform, Wait or Notice, which dereference it unchecked; ModuleFolder
 * also works without it.
 */
#include "core/library.h"

#include "core/platform.h"

namespace brennock {
namespace {

// Everything made at load, in the order it is made; it goes in reverse.
struct Loaded {
    // Declared first, so destroyed last: the state's serial link goes while the platform still
    // exists.
    std::unique_ptr<Platform> platform = CreatePlatform();
    std::string moduleFolder;
    LibraryState state;
};

Loaded* TheLoaded = nullptr;

}  // namespace

void AttachProcess(const std::string& moduleFolder)
{
    // A repeated attach keeps the first folder and state.
    if (TheLoaded != nullptr) return;
    TheLoaded = new Loaded;
    TheLoaded->moduleFolder = moduleFolder;
}

void DetachProcess()
{
    delete TheLoaded;
    TheLoaded = nullptr;
}

bool Attached()
{
    return TheLoaded != nullptr;
}

LibraryState& State()
{
    return TheLoaded->state;
}

const std::string& ModuleFolder()
{
    static const std::string none;
    return TheLoaded != nullptr ? TheLoaded->moduleFolder : none;
}

Platform& ThePlatform()
{
    return *TheLoaded->platform;
}

void Wait(int ms)
{
    ThePlatform().Wait(ms);
}

void Notice(const std::string& text)
{
    ThePlatform().Notice(text);
}

}  // namespace brennock
