// The consoles append to the log on the GUI thread while a search thread keeps
// reading the newest entry.  Built into the sanitizer builds too.

#include "common/console/message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using tessara::DisplayModeEnum;
using tessara::Message;
using tessara::MsgInOrOutTypeEnum;

// The writer appends lines numbered 1 to 10000 while a second thread copies the newest entry, so
// the numbers that thread reads must never fall. Lines may be skipped or read twice, as neither
// thread waits for the other.
TEST(MessageConcurrency, SearchThreadReadsTheNewestEntryWhileTheGuiThreadAppends)
{
    constexpr int total = 10000;
    Message log;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> out_of_order{0};
    std::atomic<int> malformed{0};

    std::thread search([&] {
        int last_seen = 0;
        while (true) {
            // The flag is loaded before the log is read: if it is already true, this pass surely
            // sees the last line, and only then may the loop end. Loaded after the read, the loop
            // could stop with last_seen below 10000.
            const bool finished = done.load(std::memory_order_acquire);
            if (const auto newest = log.lastest_msg()) {
                // A copy: use it at leisure while the ring moves on.
                const QString text = newest->original_msg();
                bool ok = false;
                const int n = text.mid(5).toInt(&ok);
                if (!text.startsWith(QLatin1String("line ")) || !ok) {
                    ++malformed;
                } else if (n < last_seen) {
                    ++out_of_order;
                } else {
                    last_seen = n;
                }
                if (newest->to_string().isEmpty() || newest->command().isEmpty()) {
                    ++malformed;
                }
                ++reads;
            }
            // Copies the whole list now and then, so that the larger read runs against appends
            // too. It also holds while reads is still 0.
            if (reads % 64 == 0) {
                (void)log.msg_list().size();
            }
            if (finished) {
                break;
            }
        }
        EXPECT_EQ(last_seen, total);
    });

    for (int i = 1; i <= total; ++i) {
        log.add_message(QStringLiteral("line %1").arg(i), std::nullopt, DisplayModeEnum::Codes,
                        MsgInOrOutTypeEnum::Received);
        // Hex is set at 1000, 2000 and so on and undone at 500, 1500 and so on, so entries change
        // their display mode while the other thread copies them.
        if (i % 1000 == 0) {
            log.set_display_mode(DisplayModeEnum::Hex);
        } else if (i % 1000 == 500) {
            log.reset_display_mode();
        }
    }
    done.store(true, std::memory_order_release);
    search.join();

    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(out_of_order.load(), 0);
    EXPECT_EQ(malformed.load(), 0);
    EXPECT_EQ(log.msg_list().size(), Message::MAX_MESSAGE_NUMBER);
    EXPECT_EQ(log.lastest_msg()->original_msg(), QStringLiteral("line %1").arg(total));
}

TEST(MessageConcurrency, ClearingWhileASearchReadsIsSafe)
{
    Message log;
    std::atomic<bool> done{false};
    std::thread search([&] {
        while (!done.load(std::memory_order_acquire)) {
            // The log is empty right after a clear, so a pass may find no entry at all.
            if (const auto newest = log.lastest_msg()) {
                EXPECT_TRUE(newest->original_msg().startsWith(QLatin1Char('x')));
            }
        }
    });
    for (int i = 0; i < 2000; ++i) {
        log.add_message(QStringLiteral("x%1").arg(i));
        if (i % 7 == 0) {
            log.clear();
        }
    }
    done.store(true, std::memory_order_release);
    search.join();
}
