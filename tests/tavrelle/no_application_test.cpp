/*
 * With neither an owner nor a Qt application, start() throws and leaves the future untouched.
 */
#include "tavrelle/future.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(FutureWithoutApplication, StartIsRefused)
{
    auto future = tavrelle::make_future(nullptr, [] { return 1; });
    EXPECT_THROW(future->start(), std::logic_error);
    EXPECT_FALSE(future->running());
    EXPECT_FALSE(future->done());
}
