#include "utils/singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {
std::atomic<int> constructed{0};
std::atomic<int> destroyed{0};

struct Owner {
    Owner() { ++constructed; }
    virtual ~Owner() { ++destroyed; }
    int value = 7;
};
struct Derived : Owner {};
}  // namespace

TEST(Singleton, OneInstanceConstructedOnceEvenWhenThreadsRace)
{
    std::vector<std::thread> threads;
    std::vector<Owner*> seen(16);
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([i, &seen] { seen[i] = &tessara::singleton<Owner>(); });
    }
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(constructed.load(), 1);

    // A subclass constructed directly is an ordinary object: it is not the
    // singleton and leaves the singleton alone.
    Derived a;
    EXPECT_NE(static_cast<Owner*>(&a), &tessara::singleton<Owner>());
    EXPECT_EQ(&tessara::singleton<Owner>(), seen[0]);
    EXPECT_EQ(constructed.load(), 2);

    const int before = destroyed.load();
    tessara::destroy_singletons();
    EXPECT_EQ(destroyed.load(), before + 1);
    // Used again after destruction, it is made afresh.
    EXPECT_EQ(tessara::singleton<Owner>().value, 7);
    EXPECT_EQ(constructed.load(), 3);
}
