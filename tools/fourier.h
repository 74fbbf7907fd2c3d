#pragma once
// A radix-2 FFT, in place, for measuring what a sound holds: the music's
// generator decides how each sample is stored from it, and its tests compare
// renders with it.
#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace fourier {

// `bins.size()` must be a power of two.
inline void fft(std::vector<std::complex<double>>& bins)
{
    constexpr double pi = 3.14159265358979323846;
    const std::size_t n = bins.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(bins[i], bins[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
                const std::complex<double> a = bins[i + k], b = bins[i + k + len / 2] * w;
                bins[i + k] = a + b;
                bins[i + k + len / 2] = a - b;
            }
        }
    }
}

// The Hann window's value at `i` of `n`.
inline double hann(std::size_t i, std::size_t n)
{
    constexpr double pi = 3.14159265358979323846;
    return 0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / static_cast<double>(n));
}

} // namespace fourier
