/*
 * Drives single futures from make_future through start, outcome, cancellation, time limits and
 * waits, and checks which signals and callbacks follow. Tasks run on worker threads and callbacks
 * on the main thread, so flags written by a task are atomic while those written by callbacks are
 * plain. Outcomes arrive through the main thread's event loop, so the tests keep it turning with
 * QTest::qWaitFor and then often spin a little longer to show that nothing more comes. A gate
 * holds a task in place; since tasks capture test locals by reference, it must be opened before
 * those locals go.
 */
#include "tavrelle/future.h"

#include "tavrelle_test_support.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using tavrelle::CancelledError;
using tavrelle::make_future;
using tavrelle::Tavrelle;
using tavrelle::TimeoutError;
using tavrelle::test::Gate;
using tavrelle::test::interrupted_within;
using tavrelle::test::on_main_thread;
using tavrelle::test::spin;
using tavrelle::test::StderrCapture;
using tavrelle::test::wait_without_events;

namespace {

using Triple = std::tuple<int, int, int>;

// The callback forms are chosen at compile time; a callback that fits none is
// refused by the compiler.
namespace fits {
using tavrelle::detail::done_callback_fits;
using tavrelle::detail::failure_callback_fits;
constexpr auto none = [] {};
constexpr auto one_int = [](int) {};
constexpr auto two_ints = [](int, int) {};
constexpr auto three_ints = [](int, int, int) {};
constexpr auto whole_triple = [](const Triple&) {};
// Callable with one or two ints, so it fits an int result through its first parameter alone.
constexpr auto with_default = [](int, int = 0) {};
constexpr auto takes_error = [](std::exception_ptr) {};
// A tuple of three is accepted as nothing, as three separate values or as one whole tuple. Taking
// only one or two of the three elements is refused rather than cutting the rest off.
static_assert(done_callback_fits<Triple, decltype(none)>());
static_assert(done_callback_fits<Triple, decltype(three_ints)>());
static_assert(done_callback_fits<Triple, decltype(whole_triple)>());
static_assert(!done_callback_fits<Triple, decltype(two_ints)>());
static_assert(!done_callback_fits<Triple, decltype(one_int)>());
// A tuple of one element is spread as well, so a plain int parameter is enough.
static_assert(done_callback_fits<std::tuple<int>, decltype(one_int)>());
static_assert(done_callback_fits<int, decltype(with_default)>());
static_assert(done_callback_fits<void, decltype(none)>());
// A void result has no value to pass on, so only a callback without parameters fits.
static_assert(!done_callback_fits<void, decltype(one_int)>());
static_assert(failure_callback_fits<decltype(none)>());
static_assert(failure_callback_fits<decltype(takes_error)>());
static_assert(!failure_callback_fits<decltype(two_ints)>());
}  // namespace fits

class FutureTest : public tavrelle::test::TavrelleTest {
protected:
    // Context for the futures and for the signal connections. It is created on the main thread,
    // which is what ties the callbacks to that thread, and as a fixture member it outlives the
    // locals of the test body.
    QObject owner;
};

TEST_F(FutureTest, ResultReachesTheDoneCallbacksOnTheOwnerThreadInOrder)
{
    std::vector<std::string> seen;
    // Starts with the wrong answer, so the check below also fails if the task never writes to it.
    std::atomic<bool> task_on_main{true};
    bool callbacks_on_main = true;
    auto future = make_future(&owner, [&] {
        task_on_main = on_main_thread();
        return 42;
    });
    future->add_done_callback([&](int value) {
        // The flag is combined with its old value, so one callback on a wrong thread keeps it
        // false whatever the later ones see.
        callbacks_on_main = callbacks_on_main && on_main_thread();
        seen.push_back("first " + std::to_string(value));
    });
    future->add_done_callback([&] {
        callbacks_on_main = callbacks_on_main && on_main_thread();
        seen.push_back("second");
    });
    // Writes to the same list as the done callbacks, so a stray failure would spoil the exact
    // comparison below.
    future->add_failure_callback([&](std::exception_ptr) { seen.push_back("failure"); });
    future->start();

    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000));
    // The wait above ends as soon as two entries are in; this leaves time for an unwanted third
    // one to show up.
    spin(20);
    EXPECT_EQ(seen, (std::vector<std::string>{"first 42", "second"}));
    EXPECT_FALSE(task_on_main);
    EXPECT_TRUE(callbacks_on_main);
    EXPECT_TRUE(future->done());
    EXPECT_FALSE(future->cancelled());
    EXPECT_EQ(future->result(), 42);
    EXPECT_EQ(future->exception(), nullptr);
}

TEST_F(FutureTest, DoneCallbacksTakeNothingTheTupleElementsOrTheWholeResult)
{
    std::vector<std::string> seen;
    // One result is delivered in three ways: spread gives "spread 123", the whole tuple gives its
    // last element as "whole 3", and the third callback takes nothing.
    auto triple = make_future(&owner, [] { return Triple{1, 2, 3}; });
    triple->add_done_callback([&](int a, int b, int c) {
        seen.push_back("spread " + std::to_string(a) + std::to_string(b) + std::to_string(c));
    });
    triple->add_done_callback([&](const Triple& t) { seen.push_back("whole " + std::to_string(std::get<2>(t))); });
    triple->add_done_callback([&] { seen.push_back("bare"); });

    auto single = make_future(&owner, [] { return std::tuple<QString>{QStringLiteral("only")}; });
    single->add_done_callback([&](const QString& text) { seen.push_back("element " + text.toStdString()); });

    // A std::pair is spread over two parameters just like a tuple.
    auto pair = make_future(&owner, [] { return std::pair<QString, QString>{"AABBCCDDEEFF", "Headset"}; });
    pair->add_done_callback([&](const QString& address, const QString& name) {
        seen.push_back("pair " + address.toStdString() + " " + name.toStdString());
    });

    // Arguments after the callable are handed to the task in order: 7 becomes a and "rate "
    // becomes b, which gives "rate 7".
    auto with_args = make_future(
        &owner, [](int a, const QString& b) { return b + QString::number(a); }, 7, QStringLiteral("rate "));
    with_args->add_done_callback([&](const QString& text) { seen.push_back(text.toStdString()); });

    std::atomic<bool> void_ran{false};
    auto nothing = make_future(&owner, [&] { void_ran = true; });
    nothing->add_done_callback([&] { seen.push_back("void"); });

    // The common base type lets futures with different result types be started from one loop.
    for (const std::shared_ptr<Tavrelle>& f :
         std::vector<std::shared_ptr<Tavrelle>>{triple, single, pair, with_args, nothing}) {
        f->start();
    }
    // Three callbacks on triple and one on each of the other four futures make seven entries.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 7; }, 5000));
    // The five tasks run side by side and finish in no fixed order, so the entries are sorted
    // before they are compared.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"bare", "element only", "pair AABBCCDDEEFF Headset", "rate 7",
                                              "spread 123", "void", "whole 3"}));
    EXPECT_TRUE(void_ran);
    EXPECT_EQ(single->result(), std::tuple<QString>{QStringLiteral("only")});
}

TEST_F(FutureTest, ErrorReachesTheFailureCallbacksAndNotTheDoneCallbacks)
{
    std::vector<std::string> seen;
    // The return type has to be written out: a lambda that only throws is deduced as void, and the
    // done callback taking an int would then not fit.
    auto future = make_future(&owner, []() -> int { throw std::runtime_error("no dongle"); });
    QSignalSpy ready(future.get(), &Tavrelle::result_ready_signal);
    future->add_done_callback([&](int) { seen.push_back("done"); });
    future->add_failure_callback([&](std::exception_ptr error) {
        EXPECT_TRUE(on_main_thread());
        seen.push_back("failure " + tavrelle::error_text(error));
    });
    // Shares one ordered list with add_failure_callback, so this one runs second, after the
    // callback added before it.
    future->add_exception_callback([&] { seen.push_back("bare failure"); });
    future->start();

    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000));
    spin(20);
    EXPECT_EQ(seen, (std::vector<std::string>{"failure no dongle", "bare failure"}));
    EXPECT_EQ(ready.count(), 0);
    EXPECT_EQ(tavrelle::error_text(future->exception()), "no dongle");
    // The error comes back with its original type, so a handler for std::runtime_error catches it
    // and finds the message unchanged.
    try {
        future->result();
        ADD_FAILURE() << "result() must rethrow the task's error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no dongle");
    }
}

TEST_F(FutureTest, ResultReadyAndFinishedComeBeforeTheCallbacks)
{
    std::vector<std::string> order;
    auto future = make_future(&owner, [] { return 24000.5; });
    // The notice carries the result as a QVariant. std::to_string prints six decimals, so 24000.5
    // is recorded as "24000.500000".
    QObject::connect(future.get(), &Tavrelle::result_ready_signal, &owner,
                     [&](const QVariant& value) { order.push_back("ready " + std::to_string(value.toDouble())); });
    QObject::connect(future.get(), &Tavrelle::finished_signal, &owner, [&] { order.push_back("finished"); });
    future->add_done_callback([&](double) { order.push_back("callback 1"); });
    future->add_done_callback([&] { order.push_back("callback 2"); });
    future->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 4; }, 5000));
    EXPECT_EQ(order, (std::vector<std::string>{"ready 24000.500000", "finished", "callback 1", "callback 2"}));

    // A failed task sends the finished notice too, without a result.
    std::vector<std::string> failed;
    auto failing = make_future(&owner, []() -> int { throw std::runtime_error("x"); });
    QObject::connect(failing.get(), &Tavrelle::result_ready_signal, &owner, [&] { failed.push_back("ready"); });
    QObject::connect(failing.get(), &Tavrelle::finished_signal, &owner, [&] { failed.push_back("finished"); });
    failing->add_failure_callback([&] { failed.push_back("failure"); });
    failing->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.size() == 2; }, 5000));
    spin(20);
    EXPECT_EQ(failed, (std::vector<std::string>{"finished", "failure"}));
}

TEST_F(FutureTest, AThrowingCallbackIsReportedAndTheOthersStillRun)
{
    // Has to be in place before the futures start, because the reports are read back from stderr.
    StderrCapture err;
    std::vector<std::string> seen;
    auto future = make_future(&owner, [] { return 1; });
    // Added first on purpose: the second callback can only run if the error thrown here does not
    // end the round.
    future->add_done_callback([](int) { throw std::runtime_error("table not ready"); });
    future->add_done_callback([&](int v) { seen.push_back("done " + std::to_string(v)); });
    auto failing = make_future(&owner, []() -> int { throw std::invalid_argument("bad port"); });
    // The callback's error differs from the task's "bad port", so the text found below shows that
    // it is the callback's own error that gets reported.
    failing->add_failure_callback([](std::exception_ptr) { throw std::logic_error("dialog gone"); });
    failing->add_failure_callback([&] { seen.push_back("failure"); });
    future->start();
    failing->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000));
    // Each recording callback was added after a throwing one, so once both entries are in, both
    // throwing callbacks have had their turn.
    const std::string text = err.take();
    EXPECT_NE(text.find("Error in done_callback: table not ready\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Error in failure callback: dialog gone\n"), std::string::npos) << text;
}

TEST_F(FutureTest, TimeLimitCancelsALongTaskWithoutAnyCallback)
{
    Gate gate;
    std::atomic<bool> entered{false};
    std::atomic<bool> task_returned{false};
    bool called = false;
    auto future = make_future(&owner, [&] {
        entered = true;
        gate.wait();  // ignores the stop request
        task_returned = true;
        return 5;
    });
    QSignalSpy finished(future.get(), &Tavrelle::finished_signal);
    future->add_done_callback([&] { called = true; });
    future->add_failure_callback([&] { called = true; });
    future->start(30);
    // The task must have entered its body first; the test is about a limit that hits a task
    // already running and deaf to the stop request.
    ASSERT_TRUE(wait_without_events(entered));

    // Still running 300 ms after the limit: cancelled, and the finished notice is sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 3000));
    EXPECT_TRUE(future->done());
    EXPECT_TRUE(future->cancelled());
    EXPECT_FALSE(future->running());
    // Returns true although the task is still held at the gate: waiting is about the future being
    // settled, not about its thread having ended.
    EXPECT_TRUE(future->wait());
    EXPECT_THROW(future->result(), CancelledError);
    EXPECT_THROW(future->exception(), CancelledError);
    // Only the first cancellation counts; on a future that is already cancelled the call changes
    // nothing and returns false.
    EXPECT_FALSE(future->cancel());

    // The late result is dropped.
    gate.open();
    // Besides proving that the task got through, this keeps the gate and the flags alive for as
    // long as the task body uses them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return task_returned.load(); }, 5000));
    spin(100);
    EXPECT_FALSE(called);
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(FutureTest, TimeLimitOnATaskThatStopsWhenAskedSendsNoFinishedNotice)
{
    bool called = false;
    std::atomic<bool> entered{false};
    std::atomic<bool> asked{false};
    auto future = make_future(&owner, [&] {
        entered = true;
        // Unlike the task in the test before, this one returns soon after the stop request, well
        // inside the grace time, and the finished notice is then left out.
        asked = interrupted_within(5000);
        return 1;
    });
    QSignalSpy finished(future.get(), &Tavrelle::finished_signal);
    QSignalSpy settled(future.get(), &Tavrelle::settled_signal);
    future->add_done_callback([&] { called = true; });
    future->start(20);
    ASSERT_TRUE(wait_without_events(entered));
    ASSERT_TRUE(QTest::qWaitFor([&] { return future->cancelled(); }, 3000));
    // The flag is set on the worker thread and the signal is counted here, so either may come
    // first and both are waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked.load() && settled.count() == 1; }, 5000));
    spin(20);  // and nothing more follows
    EXPECT_TRUE(future->done());
    EXPECT_FALSE(called);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(settled.count(), 1);
}

TEST_F(FutureTest, ZeroLimitArmsOneMillisecondAndNegativeArmsNone)
{
    // Left alone, the task would go on for up to 2000 ms, so a limit of one millisecond is certain
    // to reach it.
    auto limited = make_future(&owner, [] { return interrupted_within(2000); });
    limited->start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return limited->cancelled(); }, 3000));

    int got = 0;
    // The task takes 40 ms, far more than one millisecond. If -1 were treated like 0, the future
    // would be cancelled and got would stay 0.
    auto unlimited = make_future(&owner, [] {
        QThread::msleep(40);
        return 9;
    });
    unlimited->add_done_callback([&](int v) { got = v; });
    unlimited->start(-1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return got == 9; }, 3000));
    EXPECT_FALSE(unlimited->cancelled());
}

TEST_F(FutureTest, CancelBeforeStart)
{
    bool called = false;
    auto future = make_future(&owner, [] { return 1; });
    future->add_done_callback([&] { called = true; });
    QSignalSpy finished(future.get(), &Tavrelle::finished_signal);
    EXPECT_TRUE(future->cancel());
    // No events are handled between the cancel and this check, so the notice must have been sent
    // from within cancel() itself.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(future->done());
    EXPECT_TRUE(future->cancelled());
    EXPECT_FALSE(future->running());
    EXPECT_FALSE(future->cancel());
    EXPECT_TRUE(future->wait());
    EXPECT_THROW(future->result(), CancelledError);
    // Cancelling uses the future up: it cannot be started afterwards, even though its task never
    // ran.
    EXPECT_THROW(future->start(), std::runtime_error);
    spin(50);
    EXPECT_FALSE(called);
}

TEST_F(FutureTest, CancelOfARunningTaskDropsItsOutcome)
{
    Gate gate;
    std::atomic<bool> entered{false};
    std::atomic<bool> task_returned{false};
    bool called = false;
    auto future = make_future(&owner, [&] {
        entered = true;
        gate.wait();
        task_returned = true;
        return 3;
    });
    future->add_done_callback([&] { called = true; });
    QSignalSpy finished(future.get(), &Tavrelle::finished_signal);
    QSignalSpy settled(future.get(), &Tavrelle::settled_signal);
    future->start();
    ASSERT_TRUE(wait_without_events(entered));
    EXPECT_TRUE(future->running());
    // Settles the future at once, while the task is still held at the gate. Nothing here waits for
    // the thread.
    EXPECT_TRUE(future->cancel());
    EXPECT_TRUE(future->cancelled());
    EXPECT_TRUE(future->done());
    EXPECT_FALSE(future->running());
    EXPECT_EQ(settled.count(), 1);
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return task_returned.load(); }, 5000));
    spin(100);
    EXPECT_FALSE(called);
    // Differs from a cancel before the start and from a limit the task ignores, which both send
    // this notice. Code that must learn of every end has to listen to settled_signal as well.
    EXPECT_EQ(finished.count(), 0);
    EXPECT_THROW(future->result(), CancelledError);
}

TEST_F(FutureTest, AFutureStartsOnce)
{
    Gate gate;
    // The task returns what the gate's wait returns, and the test expects true once the gate has
    // been opened.
    auto future = make_future(&owner, [&] { return gate.wait(); });
    future->start();
    try {
        future->start();
        ADD_FAILURE() << "a second start while running must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Thread is already running");
    }
    gate.open();
    // The refused second start did no harm to the first run, which still delivers its result.
    EXPECT_TRUE(future->result(5000));
    // A finished future refuses to start as well, so running the same work again takes a new
    // future.
    EXPECT_THROW(future->start(), std::runtime_error);
}

TEST_F(FutureTest, ACallbackAddedAfterTheOutcomeNeverRuns)
{
    int early = 0;
    bool late = false;
    auto future = make_future(&owner, [] { return 2; });
    future->add_done_callback([&](int v) { early = v; });
    future->start();
    // Once the early callback has run, the outcome is known to have been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return early == 2; }, 5000));
    // The call is accepted without an error, yet the callback is neither run at once nor later.
    // Callbacks therefore have to be added before the outcome is handled, best before start().
    future->add_done_callback([&] { late = true; });
    spin(50);
    EXPECT_FALSE(late);
}

TEST_F(FutureTest, WaitsOnTheOwnerThreadKeepHandlingEvents)
{
    // result() processes events while it waits: a timer fires meanwhile.
    bool timer_fired = false;
    // Due after 10 ms while the task takes 80 ms. Nothing but result() can turn the event loop in
    // between, so the flag is set only if that wait handles events.
    QTimer::singleShot(10, &owner, [&] { timer_fired = true; });
    auto slow = make_future(&owner, [] {
        QThread::msleep(80);
        return 11;
    });
    slow->start();
    EXPECT_EQ(slow->result(), 11);
    EXPECT_TRUE(timer_fired);

    // wait() and exception() do as well, so the outcome can be handled.
    auto failing = make_future(&owner, []() -> int {
        QThread::msleep(30);
        throw std::runtime_error("late failure");
    });
    bool failure_seen = false;
    failing->add_failure_callback([&] { failure_seen = true; });
    failing->start();
    // Unlike result(), this hands the error back as a value instead of throwing it.
    EXPECT_EQ(tavrelle::error_text(failing->exception(5000)), "late failure");

    auto waited = make_future(&owner, [] {
        QThread::msleep(30);
        return 1;
    });
    waited->start();
    EXPECT_TRUE(waited->wait(5000));
    EXPECT_TRUE(waited->done());
    EXPECT_TRUE(waited->wait());
    // The callback may still be pending when exception() returns, so it gets a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure_seen; }, 2000));

    // Nothing started: nothing to wait for.
    auto idle = make_future(&owner, [] { return 0; });
    EXPECT_TRUE(idle->wait());
}

TEST_F(FutureTest, WaitLimitsRunOut)
{
    Gate gate;
    auto blocked = make_future(&owner, [&] { return gate.wait(); });
    blocked->start();
    // A limit that runs out is reported in two ways: result() and exception() throw, while wait()
    // returns false.
    EXPECT_THROW(blocked->result(30), TimeoutError);
    EXPECT_THROW(blocked->exception(30), TimeoutError);
    EXPECT_FALSE(blocked->wait(30));
    // Running out of patience does not cancel anything: the same task goes on and delivers its
    // result below.
    EXPECT_TRUE(blocked->running());
    gate.open();
    EXPECT_TRUE(blocked->result(5000));
}

TEST_F(FutureTest, ResultFromAnotherThreadWaitsForTheOwnerToHandleTheOutcome)
{
    auto future = make_future(&owner, [] {
        QThread::msleep(30);
        return 77;
    });
    future->start();
    std::atomic<int> got{0};
    // The reader thread cannot handle the outcome itself. Joining it straight away would block the
    // thread that has to do so, and result() would then run into its limit, so events are handled
    // here until the value has arrived.
    std::thread reader([&] { got = future->result(5000); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.load() == 77; }, 5000));
    reader.join();
}

TEST_F(FutureTest, DroppingTheHandleOfARunningTaskLeavesItsThreadToFinish)
{
    Gate gate;
    std::atomic<bool> task_returned{false};
    bool called = false;
    auto future = make_future(&owner, [&] {
        gate.wait();
        task_returned = true;
        return std::vector<int>(1000, 1);
    });
    future->add_done_callback([&] { called = true; });
    future->add_failure_callback([&] { called = true; });
    future->start();
    spin(20);
    // Gives up the only handle while the task is still at the gate, so its result is produced when
    // nobody is left to take it.
    future.reset();

    // The thread goes on; nothing was ended or deleted under it.
    EXPECT_EQ(tavrelle::detail::WorkerThread::live_count(), 1);
    EXPECT_FALSE(task_returned);
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return task_returned.load(); }, 5000));
    // The task sets its flag just before it returns, but its thread counts as live a little
    // longer, hence a second wait.
    ASSERT_TRUE(QTest::qWaitFor([] { return tavrelle::detail::WorkerThread::live_count() == 0; }, 5000));
    EXPECT_FALSE(called);
}

TEST_F(FutureTest, AHandleDroppedOnceTheOutcomeIsInStillDeliversItsCallbacks)
{
    std::vector<int> seen;
    auto future = make_future(&owner, [] { return 4; });
    future->add_done_callback([&](int v) { seen.push_back(v); });
    future->add_done_callback([&](int v) { seen.push_back(v * 10); });
    // Observes the future without holding it, so that its release can be checked at the end.
    std::weak_ptr<Tavrelle> watch = future;
    // The finished notice comes before the callbacks, so the last outside handle goes away in the
    // middle of the delivery. Both callbacks, giving 4 and 4 * 10, must still run.
    QObject::connect(future.get(), &Tavrelle::finished_signal, &owner, [&] { future.reset(); });
    future->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000));
    EXPECT_EQ(seen, (std::vector<int>{4, 40}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.expired(); }, 2000));
}

TEST_F(FutureTest, AHandleDroppedOnTheResultNoticeStillDeliversItsCallbacks)
{
    // A presenter that takes the value from the notice and lets go of the
    // future there: the outcome handling goes on and the callbacks still run.
    std::vector<int> seen;
    auto future = make_future(&owner, [] { return 6; });
    future->add_done_callback([&](int v) { seen.push_back(v); });
    std::weak_ptr<Tavrelle> watch = future;
    QObject::connect(future.get(), &Tavrelle::result_ready_signal, &owner, [&](const QVariant& value) {
        seen.push_back(value.toInt() * 10);
        future.reset();
    });
    future->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000));
    // The notice comes first and records 6 * 10 = 60; the callback then adds the plain 6.
    EXPECT_EQ(seen, (std::vector<int>{60, 6}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.expired(); }, 2000));
}

TEST_F(FutureTest, DestroyingTheOwnerDropsCallbacksNotYetRun)
{
    Gate gate;
    bool called = false;
    // A raw pointer, because the test itself deletes the owner while the task is still running.
    auto* presenter = new QObject;
    auto future = make_future(presenter, [&] { return gate.wait(); });
    future->add_done_callback([&] { called = true; });
    future->start();
    delete presenter;
    gate.open();
    // The future settles even without its owner; only the callbacks are lost, and the result can
    // still be read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return future->done(); }, 5000));
    spin(50);
    EXPECT_FALSE(called);
    EXPECT_TRUE(future->result());
}

TEST_F(FutureTest, ThreadNameAndInitializerApplyOnTheWorkerThread)
{
    std::atomic<bool> init_on_worker{false};
    auto future = make_future(&owner, [] { return QThread::currentThread()->objectName(); });
    // The name and the initializer are both set before start(), as the worker thread takes them up
    // before it runs the task.
    future->set_thread_name(QStringLiteral("Probe-Worker-1"));
    future->set_initializer([&] { init_on_worker = !on_main_thread(); });
    future->start();
    EXPECT_EQ(future->result(5000), QStringLiteral("Probe-Worker-1"));
    EXPECT_TRUE(init_on_worker);

    // A failing initializer does not keep the task from running.
    auto tolerant = make_future(&owner, [] { return 8; });
    tolerant->set_initializer([] { throw std::runtime_error("no settings"); });
    tolerant->start();
    EXPECT_EQ(tolerant->result(5000), 8);
}

TEST_F(FutureTest, AForcedWaitThatRunsOutDropsTheOutcome)
{
    Gate gate;
    std::atomic<bool> entered{false};
    std::atomic<bool> task_returned{false};
    bool called = false;
    auto future = make_future(&owner, [&] {
        entered = true;
        gate.wait();
        task_returned = true;
        return 1;
    });
    future->add_done_callback([&] { called = true; });
    QSignalSpy settled(future.get(), &Tavrelle::settled_signal);
    future->start();
    ASSERT_TRUE(wait_without_events(entered));
    // The second argument makes the difference: a plain wait that runs out leaves the task's
    // outcome wanted, whereas this one gives the future up as cancelled.
    EXPECT_FALSE(future->wait(30, true));
    EXPECT_FALSE(future->running());
    EXPECT_TRUE(future->done());
    EXPECT_THROW(future->result(), CancelledError);
    EXPECT_EQ(settled.count(), 1);
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return task_returned.load(); }, 5000));
    EXPECT_TRUE(tavrelle::test::all_threads_released());
    EXPECT_FALSE(called);
}

TEST_F(FutureTest, MisuseIsRefusedWithAClearError)
{
    // Never started; it only serves to give the object below a home other than the current thread.
    QThread other;
    QObject elsewhere;
    elsewhere.moveToThread(&other);
    EXPECT_THROW((void)make_future(&elsewhere, [] { return 1; }), std::invalid_argument);

    auto future = make_future(&owner, [] { return 1; });
    std::atomic<bool> refused{false};
    std::thread starter([&] {
        // The error has to be caught inside the thread, since an exception that leaves a
        // std::thread ends the whole program.
        try {
            future->start();
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    starter.join();
    EXPECT_TRUE(refused);
    // The start was refused before anything changed, so the future is still idle.
    EXPECT_FALSE(future->running());
}

}  // namespace
