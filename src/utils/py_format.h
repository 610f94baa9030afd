#pragma once
// Values embedded in texts print as the original program printed them:
// integers plainly ("48000"), floating-point numbers in their shortest
// round-trip form with at least one decimal ("24000.0", "0.1", "1e+16"),
// booleans as "True"/"False".  Every text that embeds a number goes through
// these, told by the overload whether the value is an integer.

#include <QString>

#include <concepts>
#include <string>

namespace tessara::py {

std::string repr_float(double value);

inline QString str(double value)
{
    return QString::fromStdString(repr_float(value));
}
inline QString str(float value)
{
    return str(static_cast<double>(value));
}
inline QString str(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
template <std::integral T>
requires(!std::same_as<T, bool>) QString str(T value)
{
    return QString::number(value);
}
inline QString str(const QString& value)
{
    return value;
}
inline QString str(const char* value)
{
    return QString::fromUtf8(value);
}

}  // namespace tessara::py
