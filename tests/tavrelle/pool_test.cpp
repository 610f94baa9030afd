/*
 * Checks how a thread pool hands out its places, when its own callbacks run and how long it keeps
 * itself alive. Submitted tasks start while places are free and otherwise queue; each settled
 * future makes room for the next, and once none is left the pool's done callbacks run. All of this
 * is driven by events on the main thread, so the tests keep the event loop turning. Shutdown,
 * Scope and as_completed build on the same futures, and the fixture watches each pool it made
 * until it is released.
 */
#include "tavrelle/qthread_pool_executor.h"

#include "tavrelle_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using tavrelle::QThreadPoolExecutor;
using tavrelle::Tavrelle;
using tavrelle::test::Gate;
using tavrelle::test::spin;
using tavrelle::test::StderrCapture;

namespace {

// Every pool made by a test must have let go of itself when the test ends.
class PoolTest : public tavrelle::test::TavrelleTest {
protected:
    // Keeps only a weak reference, so the bookkeeping does not itself extend a pool's life. If
    // create() throws, nothing is recorded.
    std::shared_ptr<QThreadPoolExecutor> make_pool(int max_workers = 0, const QString& prefix = {})
    {
        auto pool = QThreadPoolExecutor::create(max_workers, prefix);
        pools_.push_back(pool);
        return pool;
    }

    void TearDown() override
    {
        // The locals of the test body are gone by now, so a pool that still exists is being kept
        // by something else. Events have to be handled during the wait, because a pool may still
        // have work to wrap up.
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return std::all_of(pools_.begin(), pools_.end(), [](const auto& p) { return p.expired(); }); },
            5000))
            << "a pool was not released";
        TavrelleTest::TearDown();
    }

private:
    std::vector<std::weak_ptr<QThreadPoolExecutor>> pools_;
};

// Counts how many tasks run at the same moment.
struct Concurrency {
    std::atomic<int> now{0};
    std::atomic<int> peak{0};
    void enter()
    {
        const int n = ++now;
        int seen = peak.load();
        // Raises the peak without a lock. A failed exchange reloads seen, so the loop ends once
        // this thread has stored n or another has stored at least as much. With n = 2 and a peak
        // of 1 it stores 2; with n = 1 and a peak of 2 it does nothing.
        while (n > seen && !peak.compare_exchange_weak(seen, n)) {}
    }
    void leave() { --now; }
};

TEST_F(PoolTest, TwoWorkersRunFiveTasksEachCompletionStartingTheNext)
{
    auto pool = make_pool(2);
    Concurrency concurrency;
    std::vector<int> done_values;
    int pool_done = 0;
    pool->add_done_callback([&] { ++pool_done; });
    std::vector<std::shared_ptr<tavrelle::Future<int>>> futures;
    for (int i = 1; i <= 5; ++i) {
        // The number is passed as an argument and not captured, since the loop variable changes
        // while tasks are still waiting for their turn.
        auto future = pool->submit(
            [&concurrency](int n) {
                concurrency.enter();
                QThread::msleep(30);
                concurrency.leave();
                return n;
            },
            i);
        future->add_done_callback([&](int n) { done_values.push_back(n); });
        futures.push_back(future);
    }
    // Two start at once; the rest wait for a place.
    EXPECT_EQ(std::count_if(futures.begin(), futures.end(), [](const auto& f) { return f->running(); }), 2);

    ASSERT_TRUE(QTest::qWaitFor([&] { return pool_done == 1; }, 5000));
    // Needs no further wait: the pool's callback comes after the callbacks of all its futures.
    EXPECT_EQ(done_values.size(), 5u);
    std::sort(done_values.begin(), done_values.end());
    EXPECT_EQ(done_values, (std::vector<int>{1, 2, 3, 4, 5}));
    // Exactly two shows both that the limit was held and that the pool made full use of it.
    EXPECT_EQ(concurrency.peak.load(), 2);
    spin(150);
    EXPECT_EQ(pool_done, 1);
}

TEST_F(PoolTest, WorkerLimitDefaultsAndRefusesANegativeValue)
{
    // Twice the ideal thread count, but at most 32: 8 gives 16, and 20 gives 32 instead of 40. The
    // inner maximum keeps the result at 2 or more.
    const int expected = std::min(32, 2 * std::max(1, QThread::idealThreadCount()));
    EXPECT_EQ(make_pool(0)->max_workers(), expected);
    EXPECT_EQ(make_pool()->max_workers(), expected);
    EXPECT_EQ(make_pool(3)->max_workers(), 3);
    try {
        // Zero asks for the default, so it is a negative value that gets refused.
        make_pool(-1);
        ADD_FAILURE() << "a negative worker limit must be refused";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "max_workers must be greater than 0");
    }
}

TEST_F(PoolTest, ThreadsAreNamedByPrefixAndSubmissionNumber)
{
    auto named = make_pool(1, QStringLiteral("Worker"));
    std::vector<std::shared_ptr<tavrelle::Future<QString>>> futures;
    for (int i = 0; i < 3; ++i) {
        futures.push_back(named->submit([] { return QThread::currentThread()->objectName(); }));
    }
    // The number counts submissions and not workers: a pool with a single worker still gets as far
    // as 3. The prefix "Worker" is followed by "-Worker-" and the number, which gives
    // "Worker-Worker-1".
    EXPECT_EQ(futures[0]->result(5000), QStringLiteral("Worker-Worker-1"));
    EXPECT_EQ(futures[1]->result(5000), QStringLiteral("Worker-Worker-2"));
    EXPECT_EQ(futures[2]->result(5000), QStringLiteral("Worker-Worker-3"));

    // Without a prefix the thread gets no name at all, not even a number.
    auto unnamed = make_pool(1);
    auto future = unnamed->submit([] { return QThread::currentThread()->objectName(); });
    EXPECT_EQ(future->result(5000), QString());
}

TEST_F(PoolTest, AFailingTaskRunsEveryPoolFailureCallbackOnceBesidesItsOwn)
{
    auto pool = make_pool(2);
    std::vector<std::string> seen;
    bool pool_done = false;
    pool->add_failure_callback([&](std::exception_ptr e) { seen.push_back("pool " + tavrelle::error_text(e)); });
    pool->add_failure_callback([&] { seen.push_back("pool bare"); });
    // Joins the pool's failure callbacks after the two above, so once it has run, those two have
    // had their turn.
    pool->add_exception_callback([&] { pool_done = true; });
    auto failing = pool->submit([]() -> int { throw std::runtime_error("flash failed"); });
    failing->add_failure_callback([&](std::exception_ptr e) { seen.push_back("own " + tavrelle::error_text(e)); });
    auto fine = pool->submit([] { return 1; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pool_done; }, 5000));
    spin(50);
    // Only the set of callbacks matters here, not whether the future's own one comes before those
    // of the pool.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"own flash failed", "pool bare", "pool flash failed"}));
}

TEST_F(PoolTest, ACancelledFutureDoesNotStarveThePool)
{
    auto pool = make_pool(2);
    // Two gates, so that one task can be let go while the other stays held.
    Gate first_gate;
    Gate second_gate;
    bool pool_done = false;
    pool->add_done_callback([&] { pool_done = true; });
    auto first = pool->submit([&] { return first_gate.wait(); });
    auto second = pool->submit([&] { return second_gate.wait(); });
    int third_value = 0;
    auto third = pool->submit([] { return 3; });
    third->add_done_callback([&](int v) { third_value = v; });
    spin(20);
    EXPECT_FALSE(third->running());
    EXPECT_FALSE(third->done());

    // An ordinary cancel of a running future sends no finished notice, yet
    // its place is given to the next task.
    EXPECT_TRUE(first->cancel());
    // The first task is still held at its gate while the third one runs. Places are counted by
    // unsettled futures, not by threads, so for a while more threads than max_workers can be
    // alive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return third_value == 3; }, 5000));
    EXPECT_FALSE(pool_done);
    second_gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pool_done; }, 5000));
    // Opened only now to let the cancelled task's thread leave; it must be gone before the gate it
    // refers to is destroyed.
    first_gate.open();
    EXPECT_TRUE(tavrelle::test::all_threads_released());
}

TEST_F(PoolTest, ShutdownOfAnIdlePoolRunsTheDoneCallbacksAndRefusesWork)
{
    auto pool = make_pool(2);
    int done = 0;
    pool->add_done_callback([&] { ++done; });
    pool->shutdown();
    EXPECT_TRUE(QTest::qWaitFor([&] { return done == 1; }, 5000));
    pool->shutdown();
    spin(20);
    EXPECT_EQ(done, 1);  // a second shutdown runs them no more
    try {
        (void)pool->submit([] { return 1; });
        ADD_FAILURE() << "submit after shutdown must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot schedule new futures after shutdown");
    }
    bool late = false;
    // The done callbacks have already had their one run, so a callback added now is accepted but
    // stays silent, even after another shutdown.
    pool->add_done_callback([&] { late = true; });
    pool->shutdown();
    spin(20);
    EXPECT_FALSE(late);
}

TEST_F(PoolTest, DoneCallbacksOfAPoolLetGoRightAfterItsShutdownStillRun)
{
    // A probe over no ports at all: the scope's shutdown finds the pool
    // complete at once, and the pool goes with the scope.
    int done = 0;
    {
        QThreadPoolExecutor::Scope pool(make_pool(2));
        pool->add_done_callback([&] { ++done; });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, 2000));

    bool idle_done = false;
    auto idle = make_pool(1);
    idle->add_done_callback([&] { idle_done = true; });
    idle->shutdown();
    // Drops the last handle before any event has been handled, so the callbacks still pending must
    // not depend on it.
    idle.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle_done; }, 2000));
}

TEST_F(PoolTest, DoneCallbacksRunOnlyForTheFirstBatch)
{
    auto pool = make_pool(2);
    int done = 0;
    pool->add_done_callback([&] { ++done; });
    EXPECT_EQ(pool->submit([] { return 1; })->result(5000), 1);
    // result() may return before the pool has finished its own round, so the callback is waited
    // for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, 2000));
    EXPECT_EQ(pool->submit([] { return 2; })->result(5000), 2);
    spin(50);
    EXPECT_EQ(done, 1);
}

TEST_F(PoolTest, APoolKeepsItselfOnlyWhileItHasWork)
{
    // Work again after the done callbacks have run: once that is done too,
    // the pool lets go of itself.
    std::weak_ptr<QThreadPoolExecutor> reused;
    {
        auto pool = make_pool(2);
        reused = pool;
        int done = 0;
        pool->add_done_callback([&] { ++done; });
        EXPECT_EQ(pool->submit([] { return 1; })->result(5000), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, 2000));
        // Gives the first batch time to be wrapped up completely, so the next submit meets a pool
        // at rest that has to start holding itself again.
        spin(200);
        EXPECT_EQ(pool->submit([] { return 2; })->result(5000), 2);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return reused.expired(); }, 2000)) << "the pool keeps itself for ever";

    // Work that comes right after the done callbacks keeps a pool held only
    // locally alive until that work is done as well.
    std::vector<int> seen;
    std::weak_ptr<QThreadPoolExecutor> local;
    {
        auto pool = make_pool(2);
        local = pool;
        // Captures the pool weakly: a shared pointer stored in the pool's own callback would form
        // a cycle and could keep the pool alive.
        pool->add_done_callback([&seen, weak = local] {
            if (const auto again = weak.lock()) {
                again
                    ->submit([] {
                        // Long enough for the first batch to be wrapped up while this task runs;
                        // releasing the pool at that point would lose the second value.
                        QThread::msleep(300);
                        return 2;
                    })
                    ->add_done_callback([&seen](int v) { seen.push_back(v); });
            }
        });
        pool->submit([] { return 1; })->add_done_callback([&seen](int v) { seen.push_back(v); });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000));
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return local.expired(); }, 2000));
}

TEST_F(PoolTest, WaitingShutdownBlocksUntilEveryTaskIsDone)
{
    StderrCapture err;
    auto pool = make_pool(1);
    std::vector<int> seen;
    for (int i = 1; i <= 3; ++i) {
        pool->submit(
                [](int n) {
                    QThread::msleep(20);
                    return n;
                },
                i)
            ->add_done_callback([&](int n) { seen.push_back(n); });
    }
    // The arguments are force, cancel what is waiting, and wait. Only the last is set, so the
    // queued tasks still get their turn before the call returns.
    pool->shutdown(false, false, true);
    // Every task has run when the shutdown returns; their callbacks follow on this thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3; }, 5000));
    // With one worker the tasks run one after another, so the order needs no sorting.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_NE(err.take().find("Setting wait=True will block until all tasks complete, which may cause UI freezing and "
                              "application unresponsiveness."),
              std::string::npos);
}

TEST_F(PoolTest, CancellingShutdownDropsTasksNotYetStarted)
{
    StderrCapture err;
    auto pool = make_pool(1);
    std::vector<int> seen;
    std::vector<std::shared_ptr<tavrelle::Future<int>>> futures;
    for (int i = 1; i <= 3; ++i) {
        futures.push_back(pool->submit(
            [](int n) {
                QThread::msleep(30);
                return n;
            },
            i));
        futures.back()->add_done_callback([&](int n) { seen.push_back(n); });
    }
    // One worker means only the first task has started. The second argument drops the other two,
    // and the third waits for the one that is running.
    pool->shutdown(false, true, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 5000));
    spin(20);
    EXPECT_EQ(seen, (std::vector<int>{1}));
    EXPECT_TRUE(futures[1]->cancelled());
    EXPECT_TRUE(futures[2]->cancelled());
}

TEST_F(PoolTest, ForcedShutdownStopsEveryFutureWithoutTheirCallbacks)
{
    auto pool = make_pool(1);
    Gate gate;
    std::atomic<bool> returned{false};
    bool called = false;
    bool pool_done = false;
    pool->add_done_callback([&] { pool_done = true; });
    std::atomic<bool> entered{false};
    auto running = pool->submit([&] {
        entered = true;
        gate.wait();
        returned = true;
        return 1;
    });
    // Stays in the queue, because the only place is taken by the task at the gate. The forced
    // shutdown thus meets one running and one waiting future.
    auto waiting = pool->submit([] { return 2; });
    running->add_done_callback([&] { called = true; });
    waiting->add_done_callback([&] { called = true; });
    ASSERT_TRUE(tavrelle::test::wait_without_events(entered));
    // Returns although the gate is still shut: force settles the futures without waiting for the
    // running task.
    pool->shutdown(true);
    EXPECT_TRUE(running->done());
    EXPECT_TRUE(waiting->done());
    EXPECT_THROW(running->result(), tavrelle::CancelledError);
    EXPECT_THROW(waiting->exception(), tavrelle::CancelledError);
    // The pool's own done callback still runs, even though those of the stopped futures do not.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pool_done; }, 5000));

    // The running task was never ended; its late outcome is dropped.
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 5000));
    spin(100);
    EXPECT_FALSE(called);
}

TEST_F(PoolTest, AsCompletedYieldsFuturesInFinishingOrder)
{
    auto pool = make_pool(3);
    // Each task finishes only once the one before it is done: the order is
    // the test's, not the machine's.
    std::atomic<const Tavrelle*> medium_future{nullptr};
    std::atomic<const Tavrelle*> fast_future{nullptr};
    const auto after = [](const std::atomic<const Tavrelle*>& before) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A null pointer means that the future has not been filled in yet. The limit of ten
        // seconds turns a broken order into a failed check instead of a test that hangs.
        while ((before.load() == nullptr || !before.load()->done()) && std::chrono::steady_clock::now() < until) {
            QThread::msleep(1);
        }
    };
    auto slow = pool->submit([&] {
        after(medium_future);
        return 3;
    });
    auto medium = pool->submit([&] {
        after(fast_future);
        return 2;
    });
    auto fast = pool->submit([] { return 1; });
    medium_future = medium.get();
    fast_future = fast.get();
    std::vector<std::shared_ptr<Tavrelle>> order;
    // The repeated fast future is reported once, so four entries lead to three calls.
    QThreadPoolExecutor::as_completed({slow, medium, fast, fast},
                                      [&](const std::shared_ptr<Tavrelle>& f) { order.push_back(f); });
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], fast);
    EXPECT_EQ(order[1], medium);
    EXPECT_EQ(order[2], slow);

    Gate gate;
    auto blocked = pool->submit([&] { return gate.wait(); });
    EXPECT_THROW(QThreadPoolExecutor::as_completed(
                     {blocked}, [](const auto&) {}, 30),
                 tavrelle::TimeoutError);
    gate.open();
    EXPECT_TRUE(blocked->result(5000));
}

TEST_F(PoolTest, APoolHeldOnlyLocallyStaysAliveUntilItsDoneCallbacksRan)
{
    std::vector<int> seen;
    bool pool_done = false;
    std::weak_ptr<QThreadPoolExecutor> watch;
    {
        auto pool = make_pool(2);
        watch = pool;
        pool->add_done_callback([&] { pool_done = true; });
        for (int i = 0; i < 3; ++i) {
            pool->submit([i] {
                    QThread::msleep(10);
                    return i;
                })
                ->add_done_callback([&](int v) { seen.push_back(v); });
        }
    }
    // The only outside handle is gone and no event has been handled since, so the pool is alive
    // because it holds itself while it has work.
    EXPECT_FALSE(watch.expired());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pool_done; }, 5000));
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.expired(); }, 2000));
}

TEST_F(PoolTest, ScopeWaitsOnNormalExitAndStopsByForceOnAnError)
{
    StderrCapture err;
    std::vector<int> seen;
    {
        QThreadPoolExecutor::Scope pool(make_pool(2));
        for (int i = 1; i <= 3; ++i) {
            pool->submit([i] {
                    QThread::msleep(10);
                    return i;
                })
                ->add_done_callback([&](int v) { seen.push_back(v); });
        }
    }
    // Leaving the scope waited for the tasks, but their callbacks are delivered only once events
    // are handled again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3; }, 5000));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

    Gate gate;
    bool called = false;
    // Declared outside the try block, so the future can still be examined after the scope has been
    // unwound.
    std::shared_ptr<tavrelle::Future<bool>> stuck;
    try {
        QThreadPoolExecutor::Scope pool(make_pool(1));
        stuck = pool->submit([&] { return gate.wait(); });
        stuck->add_done_callback([&] { called = true; });
        // Unwinding leaves the scope while the gate is still shut. A shutdown that waited would
        // never return, because the gate is opened only after the catch, so here the scope has to
        // stop by force.
        throw std::runtime_error("operator aborted");
    } catch (const std::runtime_error&) {}
    EXPECT_TRUE(stuck->done());
    gate.open();
    EXPECT_TRUE(tavrelle::test::all_threads_released());
    spin(50);
    EXPECT_FALSE(called);
}

}  // namespace
