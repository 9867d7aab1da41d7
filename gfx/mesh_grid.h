#pragma once
// The parameter grid shared by the procedural meshes (the knot tube and the Enneper surface):
// a point type and the values that a mesh's loop over one parameter takes. Plain arithmetic,
// no OpenGL; the mesh builders and the unit tests use the same loop.
#include "gfx/angles.h"

#include <cstddef>
#include <vector>

struct Vec3 {
    float x, y, z;
};

// The values of one grid loop: `start` if it lies below `bound`, then each next value while
// it stays below. To advance, pi / resolution is added in double precision to the current
// float value and the exact sum is tested against the bound; only a sum that passes is
// stored as a float. That test lets one more value through than a float test would where
// the bound is a multiple of the step (the knot's 21st ring at v = 2 pi lies over the first).
// A value that would not grow as a float (a negative resolution, or a value too
// large for the step to move it) ends the loop, so such a grid stays finite instead of
// hanging the build.
inline std::vector<float> gridValues(float start, float bound, float resolution) {
    std::vector<float> values;
    const double step = PI / resolution;
    float value = start;
    if (!(value < bound)) return values;
    values.push_back(value);
    for (;;) {
        double sum = static_cast<double>(value) + step;
        if (!(sum < bound)) break;
        float next = static_cast<float>(sum);
        if (!(next > value)) break;
        value = next;
        values.push_back(value);
    }
    return values;
}

// The six corners of the grid cell at (u, v), as offsets in steps along (u, v): two
// triangles, (u, v), (u', v'), (u', v) and (u, v), (u, v'), (u', v'). The order fixes the
// winding of both meshes.
const int CELL_CORNERS[6][2] = {{0, 0}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}};

// Calls emit(u, v) for every corner of every cell of the grid, rows of v outermost, each cell's
// six corners in CELL_CORNERS order: the drawing order of both meshes. Returns the count.
template <class Emit>
std::size_t forEachCellCorner(float uStart, float uEnd, float vStart, float vEnd, float resolution,
                              Emit emit) {
    const float step = static_cast<float>(PI / resolution);
    const std::vector<float> us = gridValues(uStart, uEnd, resolution);
    const std::vector<float> vs = gridValues(vStart, vEnd, resolution);
    for (float v : vs) {
        const float v1 = v + step;
        for (float u : us) {
            const float u1 = u + step;
            for (const auto& corner : CELL_CORNERS)
                emit(corner[0] ? u1 : u, corner[1] ? v1 : v);
        }
    }
    return us.size() * vs.size() * 6;
}
