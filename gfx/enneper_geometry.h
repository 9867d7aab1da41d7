#pragma once
// The formulas of the Enneper surface, the vertices in the order the display list records
// them, and the text that a build writes on standard output. No OpenGL: the unit tests call
// these without a context.
#include "gfx/enneper_mesh.h"

#include <string>
#include <vector>

// Enneper's surface: x = u - u^3/3 + u v^2, y = v - v^3/3 + v u^2, z = u^2 - v^2.
Vec3 enneperPoint(float u, float v);

struct SurfaceVertex {
    Vec3 normal;
    Vec3 position;
};

// Every vertex of the patch, in drawing order: cells with v in the outer loop and u in the
// inner one, six vertices (two triangles) per cell. 384 with the default grid.
std::vector<SurfaceVertex> enneperVertices(const EnneperMesh& surface);

// The printf format of the position of vertex `corner` (0 to 5) of a cell: the second and
// fifth end the line, the others end in a blank. So a build's first line holds two
// triples, every later one three, and the last triple leaves the line open for the next
// build.
const char* listingFormat(int corner);

// The text that one build of `surface` writes on standard output.
std::string enneperListing(const EnneperMesh& surface);
