// Entry numbers of the console log: a reader asks for what came after the
// last entry it read and learns how many the ring overwrote unread.

#include "common/console/message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tessara {
namespace {

// Reduces a read to its received texts in the order they came, so that a whole result can be
// compared with one list.
QStringList texts(const MessagesAfter& read)
{
    QStringList out;
    for (const NumberedMessage& m : read.entries) {
        out << m.entry.original_msg();
    }
    return out;
}

// A reader keeps only the number of the last entry it read. That works because numbers start at 1,
// rise by one for each entry and are not given out again after a clear.
TEST(MessageNumbers, RiseAcrossClearAndOverwrite)
{
    Message log;
    EXPECT_EQ(log.last_number(), 0u);
    EXPECT_TRUE(log.newest_message().entries.isEmpty());
    // The empty part between the two line ends makes no entry and takes no number, so a, b and c
    // get 1, 2 and 3.
    log.add_message(QStringLiteral("a\r\nb\r\n\r\nc"));
    EXPECT_EQ(log.last_number(), 3u);
    MessagesAfter read = log.messages_after(1);
    EXPECT_EQ(texts(read), (QStringList{"b", "c"}));
    EXPECT_EQ(read.entries.front().number, 2u);
    EXPECT_EQ(read.overwritten, 0u);
    EXPECT_EQ(read.last_number, 3u);
    EXPECT_EQ(texts(log.newest_message()), QStringList{"c"});
    EXPECT_TRUE(log.messages_after(3).entries.isEmpty());

    log.clear();
    EXPECT_EQ(log.last_number(), 3u);
    // Entries 2 and 3 were unread when the log was cleared. They are gone, but the count of
    // overwritten ones stays 0.
    read = log.messages_after(1);
    EXPECT_TRUE(read.entries.isEmpty());
    EXPECT_EQ(read.overwritten, 0u) << "entries removed by clear are not overwritten ones";
    log.add_message(QStringLiteral("d"));
    read = log.messages_after(1);
    EXPECT_EQ(texts(read), QStringList{"d"});
    EXPECT_EQ(read.entries.front().number, 4u);
}

TEST(MessageNumbers, OverwrittenUnreadEntriesAreCounted)
{
    Message log;
    log.add_message(QStringLiteral("first"));
    for (int i = 0; i < 150; ++i) {
        log.add_message(QStringLiteral("line %1").arg(i));
    }
    const MessagesAfter read = log.messages_after(1);
    EXPECT_EQ(read.entries.size(), Message::MAX_MESSAGE_NUMBER);
    EXPECT_EQ(read.overwritten, 50u);
    EXPECT_EQ(read.entries.front().entry.original_msg(), QStringLiteral("line 50"));
    EXPECT_EQ(read.entries.back().number, 151u);
    // Number 121 is still in the ring, so nothing is lost here, and 121 to 151 make 31 entries.
    EXPECT_EQ(log.messages_after(120).overwritten, 0u);
    EXPECT_EQ(log.messages_after(120).entries.size(), 31);
}

TEST(MessageNumbers, AWaitingReaderIsWokenByAnAppend)
{
    Message log;
    // With nothing to read, the wait runs out and gives false.
    EXPECT_FALSE(log.wait_for_messages_after(0, std::chrono::milliseconds(1)));
    std::thread writer([&] {
        // The pause lets the main thread enter its wait first, so that the append has a sleeping
        // reader to wake.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log.add_message(QStringLiteral("x"));
    });
    EXPECT_TRUE(log.wait_for_messages_after(0, std::chrono::seconds(10)));
    writer.join();
    // An entry that is already there is reported even with no time to wait.
    EXPECT_TRUE(log.wait_for_messages_after(0, std::chrono::milliseconds(0)));
    // The number is that of the last entry read, so the only entry, number 1, does not count as
    // new.
    EXPECT_FALSE(log.wait_for_messages_after(1, std::chrono::milliseconds(1)));
}

TEST(MessageNumbers, AReaderStartsAtTheNewestEntryThenReadsEachNewOneOnce)
{
    Message log;
    log.add_message(QStringLiteral("old\r\nnewest"));
    // The reader is made after two entries exist; its first read gives only the newest of them,
    // and later reads go on from there.
    MessageReader reader(log);
    EXPECT_EQ(texts(reader.read()), QStringList{"newest"});
    EXPECT_TRUE(reader.read().entries.isEmpty());
    EXPECT_FALSE(reader.wait_for_more(std::chrono::milliseconds(1)));

    log.add_message(QStringLiteral("a\r\nb"));
    // Waiting does not use up entries: both lines are still there for the read that follows.
    EXPECT_TRUE(reader.wait_for_more(std::chrono::milliseconds(0)));
    EXPECT_EQ(texts(reader.read()), (QStringList{"a", "b"}));
    EXPECT_TRUE(reader.read().entries.isEmpty());
}

}  // namespace
}  // namespace tessara
