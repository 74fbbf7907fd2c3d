#include "effects/scene_effect.h"

#include <utility>

// Equal depths end in the order this exact partitioning leaves them, and the
// drawing order of equal-depth faces depends on it.
void SceneEffect::depthSort(int first, int last, Mesh& mesh)
{
    if (first >= last)
        return;
    DepthEntry* list = mesh.sortList;
    int i = first;
    int j = last;
    const std::int32_t pivot = list[(first + last) / 2].depth;
    do {
        while (list[i].depth < pivot)
            ++i;
        while (pivot < list[j].depth)
            --j;
        if (i <= j) {
            std::swap(list[i], list[j]);
            ++i;
            --j;
        }
    } while (i < j);
    if (first < j)
        depthSort(first, j, mesh);
    if (i < last)
        depthSort(i, last, mesh);
}
