/*
 * Checks a fixed-capacity queue that drops its oldest element when a full one takes another,
 * covering indexing, slicing, iteration, clearing and text output. The helpers fill a queue by
 * appending and read it back through its iterators, so expected values are plain lists, oldest
 * first. Index 0 is the oldest element still held and -1 the newest, so an element's index moves
 * down by one with each overwrite.
 */
#include "common/console/circular_queue.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <vector>

using tessara::CircularQueue;
using tessara::py::Slice;

namespace {

// More items than max_size are allowed and make the ring go round: queue_of(3, {1, 2, 3, 4}) holds
// 2, 3, 4.
CircularQueue<int> queue_of(qsizetype max_size, std::initializer_list<int> items)
{
    CircularQueue<int> q(max_size);
    for (int i : items) q.append(i);
    return q;
}

std::vector<int> elements(const CircularQueue<int>& q)
{
    return std::vector<int>(q.begin(), q.end());
}

}  // namespace

TEST(CircularQueue, OverwritesTheOldestWhenFull)
{
    auto q = queue_of(3, {1, 2, 3, 4});
    EXPECT_EQ(q.size(), 3);
    EXPECT_TRUE(q.is_full());
    EXPECT_EQ(q[0], 2);
    EXPECT_EQ(q[-1], 4);
    EXPECT_EQ(q[Slice{.step = -1}], (QList<int>{4, 3, 2}));
    EXPECT_EQ(elements(q), (std::vector<int>{2, 3, 4}));

    // Round and round: the ring keeps only the newest three, oldest first.
    for (int i = 5; i <= 11; ++i) q.append(i);
    EXPECT_EQ(q.size(), 3);
    EXPECT_EQ(elements(q), (std::vector<int>{9, 10, 11}));
    EXPECT_EQ(q[-3], 9);
    EXPECT_TRUE(q.contains(10));
    EXPECT_FALSE(q.contains(8));
}

TEST(CircularQueue, IndexErrorsAndSizeChecks)
{
    CircularQueue<int> empty(2);
    EXPECT_TRUE(empty.is_empty());
    try {
        (void)empty[0];
        FAIL() << "an empty queue was indexed";
    } catch (const tessara::LookupError& e) {
        EXPECT_STREQ(e.what(), "Cannot get item from an empty queue");
    }
    auto q = queue_of(4, {1, 2});
    // Indexes are checked against the two elements held, not the capacity of four: 2 and 3 would
    // fit the capacity yet throw, and -3 lies just below -2, the lowest valid index.
    for (qsizetype bad : {2, 3, -3, 100}) {
        try {
            (void)q[bad];
            FAIL() << "index " << bad << " was accepted";
        } catch (const tessara::LookupError& e) {
            EXPECT_STREQ(e.what(), "Queue index out of range");
        }
    }
    EXPECT_EQ(q[-2], 1);
    for (qsizetype bad : {0, -1}) {
        try {
            CircularQueue<int> q2(bad);
            FAIL() << "capacity " << bad << " was accepted";
        } catch (const tessara::InvalidArgumentError& e) {
            EXPECT_STREQ(e.what(), "Maximum size must be a positive integer");
        }
    }
}

TEST(CircularQueue, SlicesClipToTheCountNotTheCapacity)
{
    auto q = queue_of(5, {1, 2, 3});
    EXPECT_EQ(q[Slice{}], (QList<int>{1, 2, 3}));
    EXPECT_EQ(q[Slice{.start = -2}], (QList<int>{2, 3}));
    EXPECT_EQ((q[Slice{.start = 1, .stop = 100}]), (QList<int>{2, 3}));
    // Start 10 is past the end, so the backward slice begins at the last element held, index 2,
    // and runs down to index 0.
    EXPECT_EQ((q[Slice{.start = 10, .step = -1}]), (QList<int>{3, 2, 1}));
    EXPECT_EQ(q[Slice{.step = 2}], (QList<int>{1, 3}));
    EXPECT_EQ(q[Slice{.start = 3}], QList<int>{});
    // Slicing an empty queue gives an empty list, whereas indexing one throws.
    EXPECT_EQ(CircularQueue<int>(2)[Slice{.step = -1}], QList<int>{});
}

TEST(CircularQueue, ClearEmptiesAndTheRingStartsAfresh)
{
    auto q = queue_of(3, {1, 2, 3, 4, 5});
    q.clear();
    EXPECT_TRUE(q.is_empty());
    EXPECT_EQ(q.size(), 0);
    EXPECT_EQ(q.begin(), q.end());
    q.append(7);
    EXPECT_EQ(elements(q), (std::vector<int>{7}));
    EXPECT_EQ(q[-1], 7);
}

TEST(CircularQueue, TextForms)
{
    auto q = queue_of(3, {1, 2, 3, 4});
    EXPECT_EQ(q.repr(), QStringLiteral("CircularQueue(max_size=3, elements=[2, 3, 4])"));
    EXPECT_EQ(q.to_string(), QStringLiteral("2\n3\n4"));
    EXPECT_EQ(CircularQueue<int>(2).repr(), QStringLiteral("CircularQueue(max_size=2, elements=[])"));

    CircularQueue<QString> texts(2);
    texts.append(QStringLiteral("a"));
    texts.append(QStringLiteral("it's"));
    // Strings are quoted in repr, and the quotes turn double when the text itself holds an
    // apostrophe.
    EXPECT_EQ(texts.repr(), QStringLiteral("CircularQueue(max_size=2, elements=['a', \"it's\"])"));

    CircularQueue<double> rates(2);
    rates.append(48000.0);
    EXPECT_EQ(rates.to_string(), QStringLiteral("48000.0"));
}

TEST(CircularQueue, ElementsWithoutADefaultConstructorAreHeld)
{
    // Without a default constructor, the queue cannot fill unused slots with placeholder Tags. The
    // equality operator serves the QList comparison below.
    struct Tag {
        explicit Tag(int v) : value(v) {}
        int value;
        bool operator==(const Tag&) const = default;
    };
    CircularQueue<Tag> q(2);
    q.append(Tag(1));
    q.append(Tag(2));
    q.append(Tag(3));
    EXPECT_EQ(q[0].value, 2);
    q[0].value = 20;  // elements stay writable in place
    EXPECT_EQ(q[Slice{}], (QList<Tag>{Tag(20), Tag(3)}));
}
