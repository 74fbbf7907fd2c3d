/*
 * Checks the three mesh loaders against their tables, and checks the tables themselves as closed
 * surfaces. The loader test first fills a Mesh with 0x5A bytes, so every int the loader leaves
 * alone still reads 0x5A5A5A5A. This shows that loaders fill vertex and face slots from 1, table
 * rows from 0, and set nothing outside the counts and pose. The surface test derives each face's
 * normal from its corners and counts how often each vertex and each directed edge is used.
 */
#include "assets/mesh_tables.h"
#include "render/mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace {

struct Case {
    const char* name;
    void (*load)(Mesh&);
    const MeshTable* table;
    // A point inside the mesh; every face normal must point away from it.
    double centre[3];
};

const Case meshes[] = {
    {"tetrakis", loadTetrakisMesh, &tetrakisTable, {0, 0, 0}},
    {"star", loadStarMesh, &starTable, {24, 46, 54}},
    {"cube", loadCubeMesh, &cubeTable, {-3, -3, -1.5}},
};

TEST(MeshTables, LoadersWriteTheTableAndNothingElse)
{
    for (const Case& c : meshes) {
        auto mesh = std::make_unique<Mesh>();
        std::memset(mesh.get(), 0x5A, sizeof(Mesh));
        c.load(*mesh);
        EXPECT_EQ(mesh->vertexCount, c.table->vertexCount) << c.name;
        EXPECT_EQ(mesh->faceCount, c.table->faceCount) << c.name;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(mesh->angleStep[k], c.table->angleStep[k]) << c.name;
            EXPECT_EQ(mesh->angle[k], 0) << c.name;
            EXPECT_EQ(mesh->position[k], c.table->position[k]) << c.name;
            // Slot 0 keeps the fill because the loaders index from 1.
            EXPECT_EQ(mesh->vertices[0][k], 0x5A5A5A5A) << c.name << ": slot 0 untouched";
            EXPECT_EQ(mesh->faces[0].vertexIndex[k], 0x5A5A5A5A) << c.name;
        }
        for (int v = 1; v <= mesh->vertexCount; ++v)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(mesh->vertices[v][k], c.table->vertices[v - 1][k]);
        for (int f = 1; f <= mesh->faceCount; ++f)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(mesh->faces[f].vertexIndex[k], c.table->faces[f - 1][k]);
        // Depth and intensity keep the fill, so the loader never writes them.
        EXPECT_EQ(mesh->faces[1].depth, 0x5A5A5A5A) << "pipeline fields are not the loader's";
        EXPECT_EQ(mesh->intensity[1], 0x5A5A5A5A);
    }
}

TEST(MeshTables, ClosedOutwardWoundSurfacesUsingEveryVertex)
{
    for (const Case& c : meshes) {
        const MeshTable& t = *c.table;
        // In a closed surface wound one way, each directed edge occurs once and its reverse once,
        // in the neighbouring face.
        std::map<std::pair<int, int>, int> directedEdges;
        std::vector<int> used(static_cast<std::size_t>(t.vertexCount) + 1, 0);
        for (int f = 0; f < t.faceCount; ++f) {
            const std::int32_t* corner = t.faces[f];
            // Face corners are 1-based indices into the 0-based vertex table.
            const std::int32_t* a = t.vertices[corner[0] - 1];
            const std::int32_t* b = t.vertices[corner[1] - 1];
            const std::int32_t* cc = t.vertices[corner[2] - 1];
            const double u[3] = {double(b[0] - a[0]), double(b[1] - a[1]), double(b[2] - a[2])};
            const double w[3] = {double(cc[0] - a[0]), double(cc[1] - a[1]), double(cc[2] - a[2])};
            // n = u × w. For corners (1,0,0), (0,1,0), (0,0,1) and centre 0: u = (-1,1,0), w =
            // (-1,0,1), n = (1,1,1). The centroid is (1/3,1/3,1/3), so the dot product is 1 > 0
            // and the face counts as outward.
            const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
            double outward = 0;
            for (int k = 0; k < 3; ++k)
                outward += n[k] * ((a[k] + b[k] + cc[k]) / 3.0 - c.centre[k]);
            EXPECT_GT(outward, 0) << c.name << " face " << f + 1 << " winds inward";
            for (int k = 0; k < 3; ++k) {
                ++used[static_cast<std::size_t>(corner[k])];
                ++directedEdges[{corner[k], corner[(k + 1) % 3]}];
            }
        }
        for (int v = 1; v <= t.vertexCount; ++v)
            EXPECT_GT(used[static_cast<std::size_t>(v)], 0) << c.name << " vertex " << v << " in no face";
        // A directed edge used twice would mean two faces wound the same way across it. A missing
        // reverse would mean a hole.
        for (const auto& [edge, count] : directedEdges) {
            EXPECT_EQ(count, 1) << c.name << " edge " << edge.first << "-" << edge.second;
            EXPECT_EQ(directedEdges.count({edge.second, edge.first}), 1u)
                << c.name << " edge " << edge.first << "-" << edge.second << " has no opposite";
        }
    }
}

} // namespace
