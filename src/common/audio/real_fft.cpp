#include "common/audio/real_fft.h"

#include <fftw3.h>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace tessara {
namespace {

enum class Kind { Real, Complex };

/// The plans made so far, one per kind and size; kept until the process ends.
class PlanCache {
public:
    ~PlanCache()
    {
        std::lock_guard lock(mutex_);
        for (auto& [key, plan] : plans_) {
            fftw_destroy_plan(plan);
        }
    }

    fftw_plan plan_for(Kind kind, std::size_t n)
    {
        std::lock_guard lock(mutex_);
        if (auto it = plans_.find({kind, n}); it != plans_.end()) {
            return it->second;
        }
        if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            throw std::length_error("FFT size too large");
        }
        // Plans are made on an aligned buffer like the ones they run on; an
        // estimated plan does not touch it.
        const int size = static_cast<int>(n);
        fftw_plan plan = nullptr;
        if (kind == Kind::Real) {
            FftBuffer scratch(RealFft::buffer_length(n));
            plan = fftw_plan_dft_r2c_1d(size, scratch.data(), reinterpret_cast<fftw_complex*>(scratch.data()),
                                        FFTW_ESTIMATE);
        } else {
            FftBuffer scratch(ComplexFft::buffer_length(n));
            auto* values = reinterpret_cast<fftw_complex*>(scratch.data());
            plan = fftw_plan_dft_1d(size, values, values, FFTW_FORWARD, FFTW_ESTIMATE);
        }
        if (plan == nullptr) {
            throw std::runtime_error("FFTW could not plan the transform");
        }
        plans_.emplace(std::pair{kind, n}, plan);
        return plan;
    }

private:
    std::mutex mutex_;
    std::map<std::pair<Kind, std::size_t>, fftw_plan> plans_;
};

PlanCache& plan_cache()
{
    static PlanCache cache;
    return cache;
}

}  // namespace

// Every buffer has the same (cache-line) alignment, which covers what FFTW's
// vector code needs, so a plan made on one buffer runs on any other.
constexpr std::align_val_t kFftAlignment{64};

FftBuffer::FftBuffer(std::size_t count)
    : data_(static_cast<double*>(::operator new(std::max<std::size_t>(count, 1) * sizeof(double), kFftAlignment))),
      size_(count)
{}

FftBuffer::~FftBuffer()
{
    ::operator delete(data_, kFftAlignment);
}

FftBuffer::FftBuffer(FftBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{}

FftBuffer& FftBuffer::operator=(FftBuffer&& other) noexcept
{
    if (this != &other) {
        ::operator delete(data_, kFftAlignment);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

RealFft::RealFft(std::size_t n) : n_(n), plan_(nullptr)
{
    if (n == 0) {
        throw std::invalid_argument("FFT size must be above 0");
    }
    plan_ = plan_cache().plan_for(Kind::Real, n);
}

void RealFft::transform(FftBuffer& buffer) const
{
    if (buffer.size() < buffer_length(n_)) {
        throw std::invalid_argument("FFT buffer too small");
    }
    fftw_execute_dft_r2c(plan_, buffer.data(), reinterpret_cast<fftw_complex*>(buffer.data()));
}

}  // namespace tessara

namespace tessara {

ComplexFft::ComplexFft(std::size_t n) : n_(n), plan_(nullptr)
{
    if (n == 0) {
        throw std::invalid_argument("FFT size must be above 0");
    }
    plan_ = plan_cache().plan_for(Kind::Complex, n);
}

void ComplexFft::transform(double* values) const
{
    auto* v = reinterpret_cast<fftw_complex*>(values);
    fftw_execute_dft(plan_, v, v);
}

}  // namespace tessara
