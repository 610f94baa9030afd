#pragma once
// Converts a signal level between peak volts, RMS volts, dBV and dBFS.  Unit
// names are "vpeak", "vrms", "dbv" and "dbfs" in any letter case.  Nothing
// here raises: an unknown unit or a result that is not finite gives minus
// infinity.

#include "common/audio/volume_state.h"
#include "cores/sample_matrix.h"

#include <QString>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tessara {

class AudioVolumeConverter {
public:
    explicit AudioVolumeConverter(double reference_level = 1.0);

    /// The peak level that is 0 dBFS.
    double reference_level;

    double convert_single_value(double value, const QString& from_unit, const QString& to_unit) const;
    /// The same conversion for every element; an unknown unit gives an array
    /// of minus infinity of the same shape.
    SampleMatrix convert_array(const SampleMatrix& array, const QString& from_unit, const QString& to_unit) const;
    /// The value in each of the four units, in the order vpeak, vrms, dbv, dbfs.
    std::vector<std::pair<QString, double>> get_conversion_matrix(double value, const QString& from_unit) const;

private:
    enum class Unit { Vpeak, Vrms, Dbv, Dbfs };
    static bool unit_of(const QString& name, Unit& unit);
    double convert(const VolumeState& from, Unit to, double value) const;

    std::map<QString, std::unique_ptr<VolumeState>> states_;
};

}  // namespace tessara
