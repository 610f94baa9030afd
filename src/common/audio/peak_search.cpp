/*
 * Scans the band upward while a deque keeps the largest magnitude of the current window at its
 * front; a bin enters and leaves that deque at most once.
 */
#include "common/audio/peak_search.h"

#include <algorithm>
#include <deque>

namespace tessara {

std::size_t lowest_spectral_peak(const double* mags, std::size_t lo, std::size_t hi, std::size_t reach, double cutoff)
{
    // A reach of 0 would leave the first window empty, and front() needs an element.
    reach = std::max<std::size_t>(reach, 1);
    std::deque<std::size_t> window;  // indices of the current window, magnitudes decreasing
    std::size_t pushed = lo;
    for (std::size_t i = lo; i < hi; ++i) {
        const std::size_t right = std::min(hi, i + reach);
        for (; pushed < right; ++pushed) {
            while (!window.empty() && mags[window.back()] <= mags[pushed]) {
                window.pop_back();
            }
            window.push_back(pushed);
        }
        // With lo 0 and reach 3, bin 10 is weighed against bins 7 to 12.
        const std::size_t left = std::max(lo, i >= reach ? i - reach : 0);
        while (window.front() < left) {
            window.pop_front();
        }
        if (mags[i] > cutoff && !(mags[window.front()] > mags[i])) {
            return i;
        }
    }
    return hi;
}

}  // namespace tessara
