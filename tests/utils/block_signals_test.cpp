#include "utils/qt_utils.h"

#include <QComboBox>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(BlockSignals, ScopeBlocksAndAlwaysUnblocks)
{
    QComboBox a;
    QComboBox b;
    a.addItems({"x", "y", "z"});
    QSignalSpy spy(&a, &QComboBox::currentIndexChanged);
    {
        tessara::block_signals guard{&a, &b};
        a.setCurrentIndex(1);
        EXPECT_TRUE(b.signalsBlocked());
    }
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(a.signalsBlocked());
    a.setCurrentIndex(2);
    EXPECT_EQ(spy.count(), 1);

    // Unblocked on an error as well, and even when blocked before the scope.
    a.blockSignals(true);
    try {
        tessara::block_signals guard{&a};
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {}
    EXPECT_FALSE(a.signalsBlocked());

    // Nested scopes on one object unblock it at the inner exit.
    {
        tessara::block_signals outer{&a};
        {
            tessara::block_signals inner{&a};
        }
        EXPECT_FALSE(a.signalsBlocked());
    }
}
