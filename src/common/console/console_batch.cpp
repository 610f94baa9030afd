/*
 * Keeps, for each thread, a nesting depth and a list of callbacks that consoles left for later,
 * and runs them when a batch opens or closes. All of this state is thread-local, so it needs no
 * lock, and a callback runs on the thread that deferred it.
 */
#include "common/console/console_batch.h"

#include "utils/logger.h"

#include <exception>
#include <utility>
#include <vector>

namespace tessara {
namespace {

// The owner is only a key compared by address; it is not dereferenced.
struct Deferred {
    const void* owner;
    std::function<void()> show_kept;
};

/// The batches of one thread: how deeply they are open, and what the
/// consoles deferred, in the order they did.
struct Batches {
    int depth = 0;
    std::vector<Deferred> deferred;
};

thread_local Batches batches;

// Also reached from the destructor, where an escaping exception would end the program; catching
// here lets the remaining callbacks run too.
void run(Deferred& item)
{
    try {
        item.show_kept();
    } catch (const std::exception& e) {
        TLOG_ERROR("Console batch: a console failed to show its lines: {}", e.what());
    } catch (...) {
        TLOG_ERROR("Console batch: a console failed to show its lines");
    }
}

/// Runs everything deferred so far; what is deferred meanwhile waits.
void run_all()
{
    // Emptied before the loop, because a callback may call defer or forget and so change the list.
    std::vector<Deferred> due = std::exchange(batches.deferred, {});
    for (Deferred& item : due) {
        run(item);
    }
}

}  // namespace

ConsoleBatch::ConsoleBatch()
{
    run_all();
    ++batches.depth;
}

ConsoleBatch::~ConsoleBatch()
{
    // Lowered first, so a callback of the outermost batch that calls defer gets false.
    --batches.depth;
    run_all();
}

bool ConsoleBatch::is_open()
{
    return batches.depth > 0;
}

bool ConsoleBatch::defer(const void* owner, std::function<void()> show_kept)
{
    if (batches.depth == 0) {
        return false;
    }
    for (const Deferred& item : batches.deferred) {
        if (item.owner == owner) {
            return true;
        }
    }
    batches.deferred.push_back({owner, std::move(show_kept)});
    return true;
}

void ConsoleBatch::run_now(const void* owner)
{
    for (auto it = batches.deferred.begin(); it != batches.deferred.end(); ++it) {
        if (it->owner == owner) {
            // Taken out before it runs, so the callback may defer again for the same owner.
            Deferred item = std::move(*it);
            batches.deferred.erase(it);
            run(item);
            return;
        }
    }
}

void ConsoleBatch::forget(const void* owner)
{
    std::erase_if(batches.deferred, [owner](const Deferred& item) { return item.owner == owner; });
}

}  // namespace tessara
