/*
 * Converts levels between peak volts, RMS volts, dBV and dBFS, with one stateless class per input
 * unit. Peak and RMS are related by the factor for a sine wave. An amplitude of 0 or below becomes
 * minus infinity in decibels, and a decibel value that is not finite becomes 0 volts, so silence
 * survives a round trip.
 */
#include "common/audio/volume_state.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace tessara {
namespace {

// Peak divided by RMS for a sine; other wave shapes have other ratios.
constexpr double kSqrt2 = std::numbers::sqrt2;
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

/// 20 log10(x); minus infinity when x is 0 or negative.
double decibels(double x)
{
    return x <= 0 ? kMinusInfinity : 20 * std::log10(x);
}

/// 10^(v/20); 0 when v is not finite.
double from_decibels(double v)
{
    // The check also turns plus infinity and NaN into 0, which pow() alone would not.
    return std::isfinite(v) ? std::pow(10.0, v / 20) : 0.0;
}

}  // namespace

double VpeakState::to_vpeak(double value, double) const
{
    return value;
}
double VpeakState::to_vrms(double value, double) const
{
    return value / kSqrt2;
}
double VpeakState::to_dbv(double value, double) const
{
    return decibels(value / kSqrt2);
}
double VpeakState::to_dbfs(double value, double reference_level) const
{
    // Both values are peaks, so they divide directly: 0.5 V against a reference of 1 V gives about
    // -6.02 dBFS. The reference must be above 0.
    return value <= 0 ? kMinusInfinity : 20 * std::log10(value / reference_level);
}

double VrmsState::to_vpeak(double value, double) const
{
    return value * kSqrt2;
}
double VrmsState::to_vrms(double value, double) const
{
    return value;
}
double VrmsState::to_dbv(double value, double) const
{
    return decibels(value);
}
double VrmsState::to_dbfs(double value, double reference_level) const
{
    // The reference is a peak level, so the RMS value is converted first: 1 Vrms against a
    // reference of 1 gives about +3.01 dBFS.
    const double peak = value * kSqrt2;
    return peak <= 0 ? kMinusInfinity : 20 * std::log10(peak / reference_level);
}

double DbvState::to_vpeak(double value, double) const
{
    return from_decibels(value) * kSqrt2;
}
double DbvState::to_vrms(double value, double) const
{
    return from_decibels(value);
}
double DbvState::to_dbv(double value, double) const
{
    return value;
}
double DbvState::to_dbfs(double value, double reference_level) const
{
    const double peak = to_vpeak(value, reference_level);
    return peak <= 0 ? kMinusInfinity : 20 * std::log10(peak / reference_level);
}

double DbfsState::to_vpeak(double value, double reference_level) const
{
    // -20 dBFS with a reference of 2 V gives 0.2 V peak.
    return std::isfinite(value) ? reference_level * std::pow(10.0, value / 20) : 0.0;
}
double DbfsState::to_vrms(double value, double reference_level) const
{
    return std::isfinite(value) ? reference_level * std::pow(10.0, value / 20) / kSqrt2 : 0.0;
}
double DbfsState::to_dbv(double value, double reference_level) const
{
    // dBV is defined on RMS volts: 0 dBFS at reference 1 is 0.7071 Vrms, about -3.01 dBV.
    return decibels(to_vrms(value, reference_level));
}
double DbfsState::to_dbfs(double value, double) const
{
    return value;
}

}  // namespace tessara
