// The knot tube's formulas and its vertex list, against the values the show's design gives.
#include "gfx/knot_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const float PI_F = static_cast<float>(PI);

// The three knots as the entry sets them up before building.
KnotMesh knotOfShow(int index) {
    KnotMesh knot;
    setUpShowKnot(knot, index);
    return knot;
}

void expectNear(Vec3 actual, Vec3 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

double length(Vec3 a) {
    return std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
}
double dot(Vec3 a, Vec3 b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}
Vec3 sub(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace

TEST(GridLoop, ExactSumLetsTheBoundaryValueThrough) {
    struct Case {
        float start, bound, resolution;
        std::size_t count;
        float last;
    };
    const Case cases[] = {
        {0.0f, 12.566371f, 10.0f, 40, 12.252213f}, // the knot's u: 4 pi not reached
        {0.0f, 6.2831855f, 10.0f, 21, 6.2831855f}, // the knot's v: a 21st ring at 2 pi
        {-2.0f, 2.0f, 6.0f, 8, 1.6652f},           // the Enneper grid
        {1.0f, 1.0f, 10.0f, 0, 0.0f},              // the start must lie below the bound
        {3.0f, 1.0f, 10.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.bound);
        const std::vector<float> values = gridValues(c.start, c.bound, c.resolution);
        ASSERT_EQ(values.size(), c.count);
        if (c.count) {
            EXPECT_EQ(values.front(), c.start);
            EXPECT_NEAR(values.back(), c.last, 1e-4);
        }
    }
}

TEST(GridLoop, DegenerateResolutionsEndTheLoop) {
    // A negative step would never leave the range; the loop must still end.
    EXPECT_EQ(gridValues(0.0f, 1.0f, -10.0f).size(), 1u);
    EXPECT_EQ(gridValues(0.0f, 1.0f, 0.0f).size(), 1u);
    // Values too large for the step to move them as floats.
    EXPECT_EQ(gridValues(1e9f, 2e9f, 10.0f).size(), 1u);
}

TEST(KnotMesh, DefaultsAsDeclared) {
    KnotMesh knot;
    EXPECT_EQ(knot.resolution, 10.0f);
    EXPECT_EQ(knot.angle, 0.0f);
    EXPECT_EQ(knot.baseRadius, 1.0f);
    EXPECT_EQ(knot.radiusRipple, 0.3f);
    EXPECT_EQ(knot.heightAmplitude, 0.5f);
    EXPECT_EQ(knot.tubeRadius, 0.2f);
    EXPECT_EQ(knot.uStart, 0.0f);
    EXPECT_EQ(knot.uEnd, static_cast<float>(4 * PI));
    EXPECT_EQ(knot.vStart, 0.0f);
    EXPECT_EQ(knot.vEnd, static_cast<float>(2 * PI));
    EXPECT_EQ(knot.radiusScale, 1.0f);
}

TEST(KnotGeometry, PositionsAndNormalsAtKnownPoints) {
    struct Case {
        int knot;
        float u, v;
        Vec3 position;
        Vec3 normal;
        bool checkNormal;
    };
    const Case cases[] = {
        {0, 0.0f, 0.0f, {1.5f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, true},
        {1, 0.0f, 0.0f, {5.4f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, true},
        {2, 0.0f, 0.0f, {2.3f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, true},
        {0,
         PI_F / 10,
         PI_F / 10,
         {1.30902f, 0.43600f, 0.17218f},
         {0.91134f, 0.56106f, 0.27410f},
         true},
        {0, PI_F, 0.0f, {-1.18238f, 0.08207f, -0.5f}, {}, false},
        {2, 0.0f, PI_F / 2, {1.3f, -0.75569f, -0.65493f}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "knot " << c.knot << " at (" << c.u << ", " << c.v << ")");
        const KnotMesh knot = knotOfShow(c.knot);
        expectNear(knot.position(c.u, c.v), c.position, 2e-5f);
        if (c.checkNormal) expectNear(knot.normal(c.u, c.v), c.normal, 2e-5f);
    }
    // The b term enters position and normal with opposite signs.
    const KnotMesh knot = knotOfShow(0);
    expectNear(knot.position(0.0f, PI_F / 2), {1.3f, -0.09994f, -0.17324f}, 2e-5f);
    expectNear(knot.normal(0.0f, PI_F / 2), {0.0f, 0.49972f, 0.86619f}, 2e-5f);
}

TEST(KnotGeometry, LeaningFrame) {
    // n and b are unit vectors, n is horizontal, but they are not at right angles, so the
    // normal is generally not of unit length (GL_NORMALIZE fixes that when drawing).
    const KnotMesh knot = knotOfShow(0);
    bool someNormalIsNotUnit = false;
    for (float u = 0.0f; u < 12.6f; u += 0.37f) {
        const KnotFrame f = knotFrame(knot, u);
        EXPECT_NEAR(length(f.n), 1.0, 1e-5);
        EXPECT_NEAR(length(f.b), 1.0, 1e-5);
        EXPECT_EQ(f.n.z, 0.0f);
        if (std::fabs(length(knot.normal(u, 0.7f)) - 1.0) > 0.05) someNormalIsNotUnit = true;
    }
    EXPECT_TRUE(someNormalIsNotUnit);
    // At u = pi / 10 the tube's frame is visibly skewed: n . b is far from 0.
    const KnotFrame f = knotFrame(knot, PI_F / 10);
    EXPECT_GT(std::fabs(dot(f.n, f.b)), 0.1);
}

TEST(KnotGeometry, VerticalTangentGivesFiniteVertices) {
    // With radiusRipple = -baseRadius the tangent at u = 0 has no horizontal part (and with
    // no height none at all): the frame there must still be finite.
    for (float height : {0.5f, 0.0f}) {
        KnotMesh knot;
        knot.radiusRipple = -1.0f;
        knot.heightAmplitude = height;
        for (const KnotVertex& v : knotVertices(knot))
            for (float c :
                 {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z})
                ASSERT_TRUE(std::isfinite(c)) << "height " << height << " at u " << v.s;
        const KnotFrame f = knotFrame(knot, 0.0f);
        EXPECT_NEAR(length(f.n), 1.0, 1e-6);
        EXPECT_NEAR(length(f.b), 1.0, 1e-6);
    }
}

TEST(KnotGeometry, CentreCurveCloses) {
    for (int i = 0; i < 3; ++i) {
        const KnotMesh knot = knotOfShow(i);
        expectNear(knotFrame(knot, static_cast<float>(4 * PI)).centre, knotFrame(knot, 0.0f).centre,
                   2e-5f);
    }
}

TEST(KnotGeometry, EveryKnotHas840CellsWhateverItsShape) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::vector<KnotVertex> vertices = knotVertices(knotOfShow(i));
        ASSERT_EQ(vertices.size(), 5040u);
        // The last cell runs past 4 pi in u and past 2 pi in v: the 21st ring.
        EXPECT_NEAR(vertices.back().s, 12.566373f, 2e-6f);
        EXPECT_NEAR(vertices.back().t, 6.2831855f + PI_F / 10, 2e-6f);
    }
}

TEST(KnotGeometry, CellOrderAndTextureCoordinates) {
    const KnotMesh knot = knotOfShow(0);
    const std::vector<KnotVertex> vertices = knotVertices(knot);
    const float s = static_cast<float>(PI / 10);
    const float expected[6][2] = {{0, 0}, {s, s}, {s, 0}, {0, 0}, {0, s}, {s, s}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(vertices[i].s, expected[i][0]);
        EXPECT_EQ(vertices[i].t, expected[i][1]);
        expectNear(vertices[i].position, knot.position(expected[i][0], expected[i][1]), 0.0f);
        expectNear(vertices[i].normal, knot.normal(expected[i][0], expected[i][1]), 0.0f);
    }
    // u runs in the inner loop: the second cell starts one step along u.
    EXPECT_EQ(vertices[6].s, s);
    EXPECT_EQ(vertices[6].t, 0.0f);
    EXPECT_NEAR(vertices[40 * 6].t, s, 1e-7f);
    EXPECT_EQ(vertices[40 * 6].s, 0.0f);
}

TEST(KnotGeometry, WindingFacesOutward) {
    // The scenes cull back faces, so the vertex order decides what shows: seen from outside
    // the tube a triangle runs counter-clockwise (its front faces away from the curve), except
    // where the leaning frame twists the cross-section over (a few cells near u = 2 pi).
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const KnotMesh knot = knotOfShow(i);
        const std::vector<KnotVertex> vertices = knotVertices(knot);
        int outwardCount = 0;
        for (std::size_t t = 0; t < vertices.size(); t += 3) {
            const Vec3 a = vertices[t].position;
            const Vec3 faceNormal =
                cross(sub(vertices[t + 1].position, a), sub(vertices[t + 2].position, a));
            const Vec3 outward = sub(a, knotFrame(knot, vertices[t].s).centre);
            const bool isOutward = dot(faceNormal, outward) > 0;
            if (t < 6) {
                EXPECT_TRUE(isOutward) << "triangle " << t / 3;
            }
            if (isOutward) ++outwardCount;
        }
        EXPECT_GT(outwardCount, 1680 * 95 / 100);
    }
}

TEST(KnotGeometry, Extents) {
    struct Case {
        int knot;
        float xMin, xMax, yMax, zMax;
    };
    const Case cases[] = {
        {0, -1.306f, 1.500f, 1.406f, 0.700f},
        {1, -4.765f, 5.400f, 5.100f, 0.700f},
        {2, -1.978f, 2.300f, 2.183f, 2.000f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knot);
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (const KnotVertex& v : knotVertices(knotOfShow(c.knot))) {
            const float p[3] = {v.position.x, v.position.y, v.position.z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
        EXPECT_NEAR(lo[0], c.xMin, 6e-4);
        EXPECT_NEAR(hi[0], c.xMax, 6e-4);
        EXPECT_NEAR(lo[1], -c.yMax, 6e-4);
        EXPECT_NEAR(hi[1], c.yMax, 6e-4);
        EXPECT_NEAR(lo[2], -c.zMax, 6e-4);
        EXPECT_NEAR(hi[2], c.zMax, 6e-4);
    }
}
