/*
 * Keeps the destroy callbacks of the process-wide instances in a list guarded by one mutex and
 * runs them from the back. Each callback is taken off under the lock but run after its release, so
 * a destructor can wait for a thread that itself needs the lock.
 */
#include "utils/singleton.h"

#include <QCoreApplication>

#include <vector>

namespace tessara {
namespace detail {
namespace {
std::vector<std::function<void()>>& registry()
{
    // Allocated and never freed, so the list is still there during static destruction at exit.
    static auto* r = new std::vector<std::function<void()>>;
    return *r;
}

void destroy_at_application_end()
{
    destroy_singletons();
}
}  // namespace

std::recursive_mutex& singleton_mutex()
{
    // Recursive because singleton() holds it while constructing, and a constructor may ask for
    // another singleton on the same thread.
    static auto* m = new std::recursive_mutex;
    return *m;
}

void register_singleton(std::function<void()> destroy)
{
    static bool hooked = false;
    // With no application object yet, the hook is left to a later registration.
    if (!hooked && QCoreApplication::instance() != nullptr) {
        // Runs while the application object is destroyed, before Qt's own
        // state goes away.
        qAddPostRoutine(destroy_at_application_end);
        hooked = true;
    }
    registry().push_back(std::move(destroy));
}
}  // namespace detail

void destroy_singletons()
{
    // The list is looked at afresh each round, so an instance made by a destructor meanwhile is
    // destroyed too.
    for (;;) {
        std::function<void()> destroy;
        {
            std::lock_guard lock(detail::singleton_mutex());
            auto& r = detail::registry();
            if (r.empty()) {
                return;
            }
            destroy = std::move(r.back());
            r.pop_back();
        }
        destroy();
    }
}

}  // namespace tessara
