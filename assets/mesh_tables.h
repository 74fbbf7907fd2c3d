#pragma once
// The three meshes as tables: model vertices (x, y, z) numbered from 1 and
// faces as three vertex numbers in winding order (outward by the right hand).
#include <cstdint>

struct MeshTable {
    std::int32_t angleStep[3];
    std::int32_t position[3];
    int vertexCount;
    const std::int32_t (*vertices)[3];
    int faceCount;
    const std::int32_t (*faces)[3];
};

// A cube of half-size 20 with a low pyramid on each side (tips 1, 4, 5, 6, 9, 12).
inline constexpr std::int32_t tetrakisVertices[14][3] = {
    {0, 30, 0},     {-20, 20, 20},  {20, 20, 20},  {-30, 0, 0},    {0, 0, 30},
    {30, 0, 0},     {-20, -20, 20}, {20, -20, 20}, {0, -30, 0},    {-20, 20, -20},
    {20, 20, -20},  {0, 0, -30},    {-20, -20, -20}, {20, -20, -20},
};
inline constexpr std::int32_t tetrakisFaces[24][3] = {
    {1, 2, 3},    {1, 3, 11},  {1, 11, 10},  {1, 10, 2},   {2, 5, 3},    {3, 6, 11},
    {11, 12, 10}, {10, 4, 2},  {2, 7, 5},    {3, 5, 8},    {3, 8, 6},    {11, 6, 14},
    {11, 14, 12}, {10, 12, 13}, {10, 13, 4}, {2, 4, 7},    {7, 9, 8},    {8, 9, 14},
    {14, 9, 13},  {13, 9, 7},  {5, 7, 8},    {6, 8, 14},   {12, 14, 13}, {4, 13, 7},
};

// A star around (24, 46, 54): cube corners 1-8, axis points 9-14, edge points 15-26.
inline constexpr std::int32_t starVertices[26][3] = {
    {-3, 19, 81},  {51, 19, 81},  {51, 73, 81},  {-3, 73, 81},  {-3, 19, 27},  {51, 19, 27},
    {51, 73, 27},  {-3, 73, 27},  {24, 46, 108}, {24, -8, 54},  {78, 46, 54},  {24, 46, 0},
    {24, 100, 54}, {-30, 46, 54}, {-30, 46, 108}, {24, 100, 108}, {24, 100, 0}, {78, 46, 0},
    {24, -8, 0},   {-30, -8, 54}, {-30, 46, 0},  {78, -8, 54},  {78, 46, 108}, {24, -8, 108},
    {78, 100, 54}, {-30, 100, 54},
};
inline constexpr std::int32_t starFaces[48][3] = {
    {24, 2, 9},   {9, 16, 4},   {20, 5, 10},  {10, 22, 2},  {22, 6, 11},  {11, 25, 3},
    {25, 7, 13},  {13, 26, 4},  {26, 8, 14},  {14, 20, 1},  {21, 8, 12},  {12, 18, 6},
    {9, 23, 3},   {1, 9, 15},   {10, 19, 6},  {1, 10, 24},  {11, 18, 7},  {2, 11, 23},
    {12, 17, 7},  {5, 12, 19},  {13, 17, 8},  {3, 13, 16},  {14, 21, 5},  {4, 14, 15},
    {15, 9, 4},   {15, 14, 1},  {9, 3, 16},   {16, 13, 4},  {12, 8, 17},  {13, 7, 17},
    {12, 7, 18},  {11, 6, 18},  {10, 5, 19},  {19, 12, 6},  {1, 20, 10},  {14, 5, 20},
    {5, 21, 12},  {14, 8, 21},  {10, 6, 22},  {2, 22, 11},  {9, 2, 23},   {23, 11, 3},
    {1, 24, 9},   {24, 10, 2},  {11, 7, 25},  {3, 25, 13},  {13, 8, 26},  {4, 26, 14},
};

// A box with x, y in {-41, 35} and z in {37, -40}, two triangles a side.
inline constexpr std::int32_t cubeVertices[8][3] = {
    {-41, -41, 37}, {35, -41, 37}, {35, 35, 37}, {-41, 35, 37},
    {-41, -41, -40}, {35, -41, -40}, {35, 35, -40}, {-41, 35, -40},
};
inline constexpr std::int32_t cubeFaces[12][3] = {
    {1, 2, 3}, {1, 3, 4}, {1, 5, 6}, {1, 6, 2}, {2, 6, 7}, {2, 7, 3},
    {3, 7, 8}, {3, 8, 4}, {4, 8, 5}, {4, 5, 1}, {5, 8, 7}, {5, 7, 6},
};

inline constexpr MeshTable tetrakisTable{{1, 1, 1}, {0, 0, -270}, 14, tetrakisVertices, 24, tetrakisFaces};
inline constexpr MeshTable starTable{{2, 2, 2}, {0, 20, 0}, 26, starVertices, 48, starFaces};
inline constexpr MeshTable cubeTable{{0, 0, 3}, {0, 0, -200}, 8, cubeVertices, 12, cubeFaces};
