/*
 * Computes the Enneper patch without touching OpenGL: the grid walk asks for a position and a
 * position-derived normal at each cell corner, and the vertices in that order serve both the text
 * listing here and EnneperMesh::record. No state is kept between calls.
 */
#include "gfx/enneper_geometry.h"

#include <cmath>
#include <cstdio>

namespace {

const float ONE_THIRD = 0.33333334f; // the factor 1/3, as a float

} // namespace

Vec3 enneperPoint(float u, float v) {
    // Powers are taken in double and rounded to float once, at the end: (-2, -2) gives x = -2 +
    // 8/3 - 8 = -7.33, the same y, and z = 0.
    const double U = u;
    const double V = v;
    return {static_cast<float>(U - U * U * U * ONE_THIRD + U * V * V),
            static_cast<float>(V - V * V * V * ONE_THIRD + V * U * U),
            static_cast<float>(U * U - V * V)};
}

Vec3 EnneperMesh::normal(float u, float v) const {
    const Vec3 p = enneperPoint(u, v);
    const double length = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
    // The grid never reaches P = 0 (u = v = 0); should a changed grid do so, no direction
    // exists and the vertex gets a zero vector instead of NaNs.
    if (length == 0.0) return {0.0f, 0.0f, 0.0f};
    // At (-2, -2) the length is 10.37, so the result is (0.71, 0.71, 0).
    return {static_cast<float>(std::fabs(p.x) / length),
            static_cast<float>(std::fabs(p.y) / length),
            static_cast<float>(std::fabs(p.z) / length)};
}

std::vector<SurfaceVertex> enneperVertices(const EnneperMesh& surface) {
    std::vector<SurfaceVertex> vertices;
    forEachCellCorner(surface.uStart, surface.uEnd, surface.vStart, surface.vEnd,
                      surface.resolution, [&](float p, float q) {
                          vertices.push_back({surface.normal(p, q), enneperPoint(p, q)});
                      });
    return vertices;
}

const char* listingFormat(int corner) {
    return corner == 1 || corner == 4 ? "%2.2f %2.2f %2.2f\n" : "%2.2f %2.2f %2.2f ";
}

std::string enneperListing(const EnneperMesh& surface) {
    std::string text;
    const std::vector<SurfaceVertex> vertices = enneperVertices(surface);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const Vec3& p = vertices[i].position;
        char triple[128];
        // Six vertices per cell make i % 6 the corner, the same rule record uses, so both texts
        // break lines alike.
        std::snprintf(triple, sizeof triple, listingFormat(static_cast<int>(i % 6)), p.x, p.y, p.z);
        text += triple;
    }
    return text;
}
