#include "gfx/knot_geometry.h"

#include <cmath>

KnotFrame knotFrame(const KnotMesh& knot, float u) {
    const double R = knot.baseRadius;
    const double r = knot.radiusRipple;
    const double h = knot.heightAmplitude;
    const double S = knot.radiusScale;
    const double cu = std::cos(u);
    const double su = std::sin(u);

    KnotFrame frame;
    const float rho = static_cast<float>((R + r * std::cos(2.5 * u)) * S);
    frame.centre = {static_cast<float>(rho * cu), static_cast<float>(rho * su),
                    static_cast<float>(h * std::sin(1.5 * u))};

    // Deliberately the derivative of a neighbouring curve: its radius term uses 1.5u where
    // the centre uses 2.5u, and it leaves out S. The cross-section leans accordingly, and
    // the look of every knot depends on it.
    const double s15 = std::sin(1.5 * u);
    const double c15 = std::cos(1.5 * u);
    const float Tx = static_cast<float>(-1.5 * r * s15 * cu - su * (R + r * c15));
    const float Ty = static_cast<float>(cu * (R + r * c15) - 1.5 * r * s15 * su);
    const float Tz = static_cast<float>(1.5 * h * c15);

    const double length = std::sqrt(double(Tx) * Tx + double(Ty) * Ty + double(Tz) * Tz);
    const float tx = static_cast<float>(Tx / length);
    const float ty = static_cast<float>(Ty / length);
    const float tz = static_cast<float>(Tz / length);
    // Never 0 while |radiusRipple| < baseRadius: the horizontal part is at least R - |r| long.
    const float k = static_cast<float>(std::sqrt(double(tx) * tx + double(ty) * ty));
    if (!(k > 0.0f)) {
        // A vertical tangent (or none) leaves n undefined: take the radial direction, and b
        // as the formula below tends to there, so that no vertex becomes NaN.
        const float side = tz < 0.0f ? -1.0f : 1.0f;
        frame.n = {static_cast<float>(cu), static_cast<float>(su), 0.0f};
        frame.b = {static_cast<float>(-su * side), static_cast<float>(-cu * side), 0.0f};
        return frame;
    }

    frame.n = {ty / k, -tx / k, 0.0f};
    // t x n would have +ty tz / k in y; the sign is flipped on purpose.
    frame.b = {tx * tz / k, -ty * tz / k, -k};
    return frame;
}

Vec3 KnotMesh::position(float u, float v) const {
    const KnotFrame f = knotFrame(*this, u);
    const double a = tubeRadius;
    const double cv = std::cos(v);
    const double sv = std::sin(v);
    return {static_cast<float>(f.centre.x + a * (cv * f.n.x + sv * f.b.x)),
            static_cast<float>(f.centre.y + a * (cv * f.n.y + sv * f.b.y)),
            static_cast<float>(f.centre.z + a * (cv * f.n.z + sv * f.b.z))};
}

Vec3 KnotMesh::normal(float u, float v) const {
    // The b term enters with the opposite sign to the one in position.
    const KnotFrame f = knotFrame(*this, u);
    const double cv = std::cos(v);
    const double sv = std::sin(v);
    return {static_cast<float>(cv * f.n.x - sv * f.b.x),
            static_cast<float>(cv * f.n.y - sv * f.b.y),
            static_cast<float>(cv * f.n.z - sv * f.b.z)};
}

std::vector<KnotVertex> knotVertices(const KnotMesh& knot) {
    std::vector<KnotVertex> vertices;
    forEachCellCorner(knot.uStart, knot.uEnd, knot.vStart, knot.vEnd, knot.resolution,
                      [&](float p, float q) {
                          vertices.push_back({p, q, knot.normal(p, q), knot.position(p, q)});
                      });
    return vertices;
}

void setUpShowKnot(KnotMesh& knot, int index) {
    if (index == 0) knot.withReversedList = true;
    if (index == 1) knot.radiusScale = 4.0f;
    if (index == 2) {
        knot.heightAmplitude = 1.0f;
        knot.tubeRadius = 1.0f;
    }
}
