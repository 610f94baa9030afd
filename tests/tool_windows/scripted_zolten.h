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

    /// Every write since the last call, once the queue has drained.
    QList<QByteArray> sent()
    {
        EXPECT_TRUE(dongle.wait_until_idle());
        const QList<QByteArray> out = dongle.written();
        dongle.clear_written();
        return out;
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
