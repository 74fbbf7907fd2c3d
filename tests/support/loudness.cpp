/*
 * Measures the integrated loudness, loudness range and true peak of part of an interleaved stereo
 * float buffer with libebur128, following EBU R 128.
 */
#include "support/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace loudness {

Measure measure(const std::vector<float>& stereo, int rate, double from, double to)
{
    ebur128_state* st =
        ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    if (st == nullptr)
        throw std::runtime_error("ebur128_init failed");
    const std::size_t frames = stereo.size() / 2;
    // Times in seconds become frame indices, held at zero and at the buffer's end; when nothing is
    // left between them, or adding frames fails, m keeps its defaults.
    const auto a = std::min(frames, static_cast<std::size_t>(std::max(0.0, from) * rate));
    const auto b = std::min(frames, static_cast<std::size_t>(std::max(0.0, to) * rate));
    Measure m;
    if (b > a && ebur128_add_frames_float(st, stereo.data() + 2 * a, b - a) == EBUR128_SUCCESS) {
        ebur128_loudness_global(st, &m.integrated);
        ebur128_loudness_range(st, &m.range);
        double left = 0, right = 0;
        ebur128_true_peak(st, 0, &left);
        ebur128_true_peak(st, 1, &right);
        // The louder channel's true peak is given in dB; the 1e-30 keeps log10 away from zero on
        // silence.
        m.truePeak = 20 * std::log10(std::max(left, right) + 1e-30);
    }
    ebur128_destroy(&st);
    return m;
}

} // namespace loudness
