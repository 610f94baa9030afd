// Prints the build and the source tree it finds from where it lies, one a
// line, or what stopped it on standard error (exit code 1).
#include <cstdio>
#include <exception>

#include "checkout_paths.h"

int main()
{
    try {
        std::printf("%s\n", tessara::test::build_path(""));
        std::printf("%s\n", tessara::test::source_path(""));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
