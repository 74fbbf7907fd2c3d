#pragma once
// The song's form: its sections in order, each as the rows of its patterns (a
// row lasts 0.12 s: speed 6 at 125 BPM, one tempo throughout so that every
// player keeps the same clock). The show's stages change where the sections
// after the opening begin, so the order each of them starts at is a stage's
// threshold plus one; a test holds the two together.
#include <cstddef>
#include <numeric>
#include <vector>

namespace songForm {

inline constexpr double rowSeconds = 0.12; // speed 6 at 125 BPM

struct Section {
    const char* name;
    std::vector<int> rowsPerOrder;
};

inline const std::vector<Section> sections{
    {"opening", {32, 32, 32, 32, 32, 32, 32, 16, 16, 16, 12}},                          // 17 bars and a fill
    {"theme", {32, 32, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 12}}, // 19 bars and a fill
    {"breakdown", {32, 32, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 28}},     // 18 bars and a fill
    {"finale", {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 16, 16, 16, 20}},        // 28 bars and 4 rows
    {"ending", {32, 32}}, // the ring-out's end, then silence
};

// The first order and the first row of section `index` (the song's length for
// the index past the last).
inline int firstOrder(std::size_t index)
{
    int order = 0;
    for (std::size_t s = 0; s < index; ++s)
        order += static_cast<int>(sections[s].rowsPerOrder.size());
    return order;
}

inline int firstRow(std::size_t index)
{
    int row = 0;
    for (std::size_t s = 0; s < index; ++s)
        row = std::accumulate(sections[s].rowsPerOrder.begin(), sections[s].rowsPerOrder.end(), row);
    return row;
}

} // namespace songForm
