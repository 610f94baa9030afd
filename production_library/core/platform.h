#pragma once
// What the library needs of its surroundings beyond files and ports: waiting,
// showing a message to the operator, and the gate every serial write passes.
// The library build makes the real one; the test build makes a scripted one
// that records waits and notices and can fail writes.

#include <cstddef>
#include <memory>
#include <string>

namespace brennock {

class Platform {
public:
    virtual ~Platform() = default;

    /// Waits `ms` milliseconds on the calling thread.
    virtual void Wait(int ms) = 0;

    /// Tells the operator something (a message box elsewhere): written to
    /// standard error at once; the caller never waits for it.
    virtual void Notice(const std::string& text) = 0;

    /// How many bytes the first system call of a serial write of `count`
    /// bytes may move: -1 fails the write before any byte goes out.
    virtual long long SerialWriteAllowance(std::size_t count) { return static_cast<long long>(count); }
};

/// The platform of this build (defined once per library build).
std::unique_ptr<Platform> CreatePlatform();

/// The platform made at load.
Platform& ThePlatform();

/// Shorthands for ThePlatform().
void Wait(int ms);
void Notice(const std::string& text);

}  // namespace brennock
