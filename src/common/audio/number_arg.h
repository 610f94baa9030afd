#pragma once
// A numeric argument as the caller wrote it.  Error and log texts print the
// value the way the caller's type prints it ("1000" for an integer, "1000.0"
// for a floating-point number), so the argument keeps its text beside its value.

#include "utils/py_format.h"

#include <QString>

#include <concepts>

namespace tessara {

class NumberArg {
public:
    template <typename T>
    requires(std::integral<T> || std::floating_point<T>) &&
        (!std::same_as<T, bool>)NumberArg(T value)  // NOLINT(google-explicit-constructor): stands in for a plain number
        : value_(static_cast<double>(value)),
    text_(py::str(value))
    {}

    double value() const { return value_; }
    const QString& text() const { return text_; }

private:
    double value_;
    QString text_;
};

}  // namespace tessara
