/*
 * Copies a constant mesh table into a Mesh, shifting the table's 0-based vertex and face rows into
 * the mesh's 1-based slots; the three public loaders differ only in the table they hand to the
 * shared helper.
 */
#include "assets/mesh_tables.h"
#include "render/mesh.h"

namespace {

void load(Mesh& mesh, const MeshTable& table)
{
    mesh.vertexCount = table.vertexCount;
    mesh.faceCount = table.faceCount;
    for (int k = 0; k < 3; ++k) {
        mesh.angleStep[k] = table.angleStep[k];
        // Every load restarts rotation at angle 0 on all three axes, whatever the mesh held
        // before.
        mesh.angle[k] = 0;
        mesh.position[k] = table.position[k];
    }
    for (int v = 1; v <= table.vertexCount; ++v)
        for (int k = 0; k < 3; ++k)
            mesh.vertices[v][k] = table.vertices[v - 1][k];
    for (int f = 1; f <= table.faceCount; ++f)
        for (int k = 0; k < 3; ++k)
            mesh.faces[f].vertexIndex[k] = table.faces[f - 1][k];
}

} // namespace

void loadTetrakisMesh(Mesh& mesh) { load(mesh, tetrakisTable); }
void loadStarMesh(Mesh& mesh) { load(mesh, starTable); }
void loadCubeMesh(Mesh& mesh) { load(mesh, cubeTable); }
