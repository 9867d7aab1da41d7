#pragma once
// The formulas of the knot tube: the centre curve with its leaning frame, and the vertices
// of the whole tube in the order the display list records them. No OpenGL: the unit tests
// call these without a context.
#include "gfx/knot_mesh.h"

#include <vector>

// The centre of the tube at u and the two unit vectors that span its cross-section there.
struct KnotFrame {
    Vec3 centre;
    Vec3 n; // horizontal, at right angles to the horizontal part of the frame's tangent
    Vec3 b; // t x n with its y component negated: a unit vector, not at right angles to n
};

KnotFrame knotFrame(const KnotMesh& knot, float u);

struct KnotVertex {
    float s, t; // texture coordinate: the raw parameters (u, v)
    Vec3 normal;
    Vec3 position;
};

// Every vertex of the tube, in drawing order: cells with v in the outer loop and u in the
// inner one, six vertices (two triangles) per cell. 5,040 with the default grid.
std::vector<KnotVertex> knotVertices(const KnotMesh& knot);
