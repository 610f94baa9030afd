#pragma once
// FFTs through FFTW: real input (RealFft) and complex input (ComplexFft).
// Plans are made once per kind and size under one process-wide lock (FFTW's
// planner is not thread-safe) and then shared: transforms may run on any
// number of threads at once.  Every part of the program that needs an FFT
// goes through these classes, so planning is never done outside that lock.

#include <cstddef>

struct fftw_plan_s;

namespace tessara {

/// Doubles aligned for FFTW's vector code; contents start undefined.
class FftBuffer {
public:
    FftBuffer() = default;
    explicit FftBuffer(std::size_t count);
    ~FftBuffer();
    FftBuffer(FftBuffer&& other) noexcept;
    FftBuffer& operator=(FftBuffer&& other) noexcept;
    FftBuffer(const FftBuffer&) = delete;
    FftBuffer& operator=(const FftBuffer&) = delete;

    double* data() { return data_; }
    const double* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    double* data_ = nullptr;
    std::size_t size_ = 0;
};

/// In-place transform of n real points into bins 0 ... n/2.
class RealFft {
public:
    /// n must be above 0.
    explicit RealFft(std::size_t n);

    std::size_t size() const { return n_; }
    /// Doubles a buffer must hold: 2 x (n/2 + 1).
    static std::size_t buffer_length(std::size_t n) { return 2 * (n / 2 + 1); }

    /// On entry the first n values of `buffer` are the samples; on exit it
    /// holds n/2 + 1 complex values, real and imaginary part after each other,
    /// unscaled.  `buffer` is an FftBuffer of at least buffer_length(n).
    void transform(FftBuffer& buffer) const;

private:
    std::size_t n_;
    fftw_plan_s* plan_;
};

/// In-place forward transform of n complex points, unscaled.
class ComplexFft {
public:
    /// n must be above 0.
    explicit ComplexFft(std::size_t n);

    std::size_t size() const { return n_; }
    /// Doubles a buffer must hold: 2 x n.
    static std::size_t buffer_length(std::size_t n) { return 2 * n; }

    /// `values` (at least buffer_length(n) doubles, aligned as an FftBuffer's
    /// are) holds n complex values, real and imaginary part after each other,
    /// on entry and their transform on exit.
    void transform(double* values) const;

private:
    std::size_t n_;
    fftw_plan_s* plan_;
};

}  // namespace tessara
