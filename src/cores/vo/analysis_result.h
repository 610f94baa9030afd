#pragma once
// The measurements of one analysed channel.

#include <cstddef>
#include <functional>

#include <QMetaType>

namespace tessara {

class AnalysisResult {
public:
    AnalysisResult() = default;
    AnalysisResult(double frequency, double thd, double thd_n, double rms)
        : Frequency(frequency), THD(thd), THD_N(thd_n), RMS(rms)
    {}

    /// Fundamental frequency in Hz.
    double Frequency = 0.0;
    /// Total harmonic distortion in per cent.
    double THD = 0.0;
    /// THD plus noise in per cent.
    double THD_N = 0.0;
    /// RMS level without the DC part.
    double RMS = 0.0;

    bool operator==(const AnalysisResult& other) const = default;
};

std::size_t qHash(const AnalysisResult& result, std::size_t seed = 0) noexcept;

}  // namespace tessara

template <>
struct std::hash<tessara::AnalysisResult> {
    std::size_t operator()(const tessara::AnalysisResult& r) const noexcept { return tessara::qHash(r); }
};

Q_DECLARE_METATYPE(tessara::AnalysisResult)
