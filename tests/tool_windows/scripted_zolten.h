#pragma once
// A ZoltenQAPI over a scripted dongle, connected, with what it wrote.

#include "scripted_dongle.h"

#include "apis/zolten_api.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

#include <gtest/gtest.h>

namespace tessara::test {

class ScriptedZolten : public ::testing::Test {
protected:
    void SetUp() override
    {
        api = std::make_unique<ZoltenQAPI>(dongle.pipeline(), dongle.port_name());
        ASSERT_TRUE(api->connect());
    }
    void TearDown() override { api->close(); }

    /// Every write since the last call, once the queue has drained (a
    /// command being written at that moment may still be missing: use
    /// `expect_sent` where writes are expected).
    QList<QByteArray> sent()
    {
        EXPECT_TRUE(dongle.wait_until_idle());
        const QList<QByteArray> out = dongle.written();
        dongle.clear_written();
        return out;
    }

    /// Expects exactly `expected` to have been written since the last call,
    /// once that many writes have been made and the queue has drained.
    void expect_sent(const QList<QByteArray>& expected)
    {
        EXPECT_TRUE(dongle.wait_for_written(expected.size()));
        EXPECT_EQ(sent(), expected);
    }

    ScriptedDongle dongle;
    std::unique_ptr<ZoltenQAPI> api;
};

/// The character codes of `text` as upper-case hex pairs: the dongle's form
/// of a headset's answer.
inline QString codes_of(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

}  // namespace tessara::test
