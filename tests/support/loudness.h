#pragma once
// Loudness of a stereo render as EBU R128 measures it (ITU-R BS.1770):
// integrated loudness, loudness range, true peak.
#include <vector>

namespace loudness {

struct Measure {
    double integrated = 0; // LUFS
    double range = 0;      // LU
    double truePeak = 0;   // dBTP
};

// [from, to) seconds of interleaved stereo floats at `rate`.
Measure measure(const std::vector<float>& stereo, int rate, double from, double to);

} // namespace loudness
