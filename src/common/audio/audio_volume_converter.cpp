/*
 * Converts levels by pairing an object for the source unit, found in a map by lower-cased name,
 * with a switch on the target unit. Single values, arrays and the four-unit table all go through
 * the same conversion and the same clean-up of non-finite results. The reference level is passed
 * along on each conversion, so a change to the public field applies from the next one.
 */
#include "common/audio/audio_volume_converter.h"

#include <cmath>
#include <limits>

namespace tessara {
namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

double finite_or_minus_infinity(double v)
{
    // NaN and plus infinity also become minus infinity, so callers cannot tell them from an
    // unknown unit.
    return std::isfinite(v) ? v : kMinusInfinity;
}

}  // namespace

AudioVolumeConverter::AudioVolumeConverter(double reference) : reference_level(reference)
{
    // The keys must stay lower case and match the names in unit_of, because source names are
    // lower-cased before the lookup here.
    states_.emplace(QStringLiteral("vpeak"), std::make_unique<VpeakState>());
    states_.emplace(QStringLiteral("vrms"), std::make_unique<VrmsState>());
    states_.emplace(QStringLiteral("dbv"), std::make_unique<DbvState>());
    states_.emplace(QStringLiteral("dbfs"), std::make_unique<DbfsState>());
}

bool AudioVolumeConverter::unit_of(const QString& name, Unit& unit)
{
    const QString key = name.toLower();
    if (key == QLatin1String("vpeak")) {
        unit = Unit::Vpeak;
    } else if (key == QLatin1String("vrms")) {
        unit = Unit::Vrms;
    } else if (key == QLatin1String("dbv")) {
        unit = Unit::Dbv;
    } else if (key == QLatin1String("dbfs")) {
        unit = Unit::Dbfs;
    } else {
        // The output argument is left untouched for an unknown name.
        return false;
    }
    return true;
}

double AudioVolumeConverter::convert(const VolumeState& from, Unit to, double value) const
{
    switch (to) {
    case Unit::Vpeak: return from.to_vpeak(value, reference_level);
    case Unit::Vrms: return from.to_vrms(value, reference_level);
    case Unit::Dbv: return from.to_dbv(value, reference_level);
    case Unit::Dbfs: return from.to_dbfs(value, reference_level);
    }
    // Reached only if the value is none of the listed enumerators.
    return kMinusInfinity;
}

double AudioVolumeConverter::convert_single_value(double value, const QString& from_unit, const QString& to_unit) const
{
    const auto state = states_.find(from_unit.toLower());
    // Starts as Vpeak, but is read only after unit_of has set it.
    Unit to{};
    if (state == states_.end() || !unit_of(to_unit, to)) {
        return kMinusInfinity;
    }
    return finite_or_minus_infinity(convert(*state->second, to, value));
}

SampleMatrix AudioVolumeConverter::convert_array(const SampleMatrix& array, const QString& from_unit,
                                                 const QString& to_unit) const
{
    const auto state = states_.find(from_unit.toLower());
    Unit to{};
    // Both names are resolved once, before the loop, so the cost of the string work does not grow
    // with the array.
    if (state == states_.end() || !unit_of(to_unit, to)) {
        return SampleMatrix(array.channels(), array.samples(), kMinusInfinity);
    }
    SampleMatrix out(array.channels(), array.samples());
    const double* src = array.data();
    double* dst = out.data();
    // Source and result have the same shape, so one flat index walks all channels of both.
    for (std::size_t i = 0; i < array.size(); ++i) {
        dst[i] = finite_or_minus_infinity(convert(*state->second, to, src[i]));
    }
    return out;
}

std::vector<std::pair<QString, double>> AudioVolumeConverter::get_conversion_matrix(double value,
                                                                                    const QString& from_unit) const
{
    std::vector<std::pair<QString, double>> table;
    // This list fixes the row order. An unknown source unit still gives four rows, each holding
    // minus infinity.
    for (const char* key : {"vpeak", "vrms", "dbv", "dbfs"}) {
        const QString unit = QString::fromLatin1(key);
        table.emplace_back(unit, convert_single_value(value, from_unit, unit));
    }
    return table;
}

}  // namespace tessara
