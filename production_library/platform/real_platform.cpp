// The platform of the delivered library: real waits; notices on standard
// error; every serial write goes ahead.

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/platform.h"

namespace brennock {
namespace {

class RealPlatform final : public Platform {
public:
    void Wait(int ms) override
    {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void Notice(const std::string& text) override
    {
        std::fprintf(stderr, "Brennock: %s\n", text.c_str());
        std::fflush(stderr);
    }
};

}  // namespace

std::unique_ptr<Platform> CreatePlatform()
{
    return std::make_unique<RealPlatform>();
}

}  // namespace brennock
