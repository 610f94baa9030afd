#pragma once
// The four level units and how a value of each is expressed in the others.
// A reference level R is the peak that is 0 dBFS; only dBFS depends on it.

#include <QString>

namespace tessara {

class VolumeState {
public:
    virtual ~VolumeState() = default;

    virtual double to_vpeak(double value, double reference_level = 1.0) const = 0;
    virtual double to_vrms(double value, double reference_level = 1.0) const = 0;
    virtual double to_dbv(double value, double reference_level = 1.0) const = 0;
    virtual double to_dbfs(double value, double reference_level = 1.0) const = 0;
    /// The unit's display name.
    virtual QString get_state_name() const = 0;

protected:
    VolumeState() = default;
    VolumeState(const VolumeState&) = default;
    VolumeState& operator=(const VolumeState&) = default;
};

/// Peak volts.
class VpeakState final : public VolumeState {
public:
    double to_vpeak(double value, double reference_level = 1.0) const override;
    double to_vrms(double value, double reference_level = 1.0) const override;
    double to_dbv(double value, double reference_level = 1.0) const override;
    double to_dbfs(double value, double reference_level = 1.0) const override;
    QString get_state_name() const override { return QStringLiteral("Vpeak"); }
};

/// RMS volts.
class VrmsState final : public VolumeState {
public:
    double to_vpeak(double value, double reference_level = 1.0) const override;
    double to_vrms(double value, double reference_level = 1.0) const override;
    double to_dbv(double value, double reference_level = 1.0) const override;
    double to_dbfs(double value, double reference_level = 1.0) const override;
    QString get_state_name() const override { return QStringLiteral("Vrms"); }
};

/// Decibels relative to 1 V RMS.
class DbvState final : public VolumeState {
public:
    double to_vpeak(double value, double reference_level = 1.0) const override;
    double to_vrms(double value, double reference_level = 1.0) const override;
    double to_dbv(double value, double reference_level = 1.0) const override;
    double to_dbfs(double value, double reference_level = 1.0) const override;
    QString get_state_name() const override { return QStringLiteral("dBV"); }
};

/// Decibels relative to the reference peak level.
class DbfsState final : public VolumeState {
public:
    double to_vpeak(double value, double reference_level = 1.0) const override;
    double to_vrms(double value, double reference_level = 1.0) const override;
    double to_dbv(double value, double reference_level = 1.0) const override;
    double to_dbfs(double value, double reference_level = 1.0) const override;
    QString get_state_name() const override { return QStringLiteral("dBFS"); }
};

}  // namespace tessara
