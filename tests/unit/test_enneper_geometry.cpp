// The Enneper surface's formulas, its vertex list and the text a build writes, against the
// values the show's design gives.
#include "gfx/enneper_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

void expectNear(Vec3 actual, Vec3 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start)); // what follows the last line break
    return lines;
}

int countTriples(const std::string& line) {
    std::istringstream in(line);
    int numbers = 0;
    for (std::string word; in >> word;)
        ++numbers;
    return numbers / 3;
}

} // namespace

TEST(EnneperMesh, DefaultsAsDeclared) {
    EnneperMesh surface;
    EXPECT_EQ(surface.resolution, 6.0f);
    EXPECT_EQ(surface.angle, 0.0f);
    EXPECT_EQ(surface.uStart, -2.0f);
    EXPECT_EQ(surface.uEnd, 2.0f);
    EXPECT_EQ(surface.vStart, -2.0f);
    EXPECT_EQ(surface.vEnd, 2.0f);
}

TEST(EnneperGeometry, GridAndVertexOrder) {
    const float expected[8] = {-2.0f,   -1.4764f, -0.9528f, -0.4292f,
                               0.0944f, 0.6180f,  1.1416f,  1.6652f};
    const std::vector<float> values = gridValues(-2.0f, 2.0f, 6.0f);
    ASSERT_EQ(values.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(values[i], expected[i], 1e-4);

    EnneperMesh surface;
    const std::vector<SurfaceVertex> vertices = enneperVertices(surface);
    ASSERT_EQ(vertices.size(), 384u);
    // The first cell's corners: (u, v), (u', v'), (u', v), (u, v), (u, v'), (u', v').
    const float a = -2.0f, b = -2.0f + static_cast<float>(PI / 6);
    const float corners[6][2] = {{a, a}, {b, b}, {b, a}, {a, a}, {a, b}, {b, b}};
    for (int i = 0; i < 6; ++i) {
        expectNear(vertices[i].position, enneperPoint(corners[i][0], corners[i][1]), 0.0f);
        expectNear(vertices[i].normal, surface.normal(corners[i][0], corners[i][1]), 0.0f);
    }
    // u is the inner loop: the second cell starts one step along u (x grows, y stays).
    expectNear(vertices[6].position, enneperPoint(b, a), 0.0f);
}

TEST(EnneperGeometry, FirstAndLastVertex) {
    EnneperMesh surface;
    const std::vector<SurfaceVertex> vertices = enneperVertices(surface);
    expectNear(vertices.front().position, {-7.3333f, -7.3333f, 0.0f}, 1e-4f);
    expectNear(vertices.front().normal, {0.70711f, 0.70711f, 0.0f}, 1e-5f);
    // The last cell's far corner lies beyond the last grid value, at (2.1888, 2.1888).
    expectNear(vertices.back().position, {9.1795f, 9.1795f, 0.0f}, 1e-3f);
    expectNear(enneperPoint(2.1888f, 2.1888f), {9.1795f, 9.1795f, 0.0f}, 1e-3f);
}

TEST(EnneperGeometry, Extents) {
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const SurfaceVertex& v : enneperVertices(EnneperMesh{})) {
        const float p[3] = {v.position.x, v.position.y, v.position.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    EXPECT_NEAR(lo[0], -8.915f, 6e-4);
    EXPECT_NEAR(hi[0], 9.180f, 6e-4);
    EXPECT_NEAR(lo[1], -8.915f, 6e-4);
    EXPECT_NEAR(hi[1], 9.180f, 6e-4);
    EXPECT_NEAR(lo[2], -4.782f, 6e-4);
    EXPECT_NEAR(hi[2], 4.782f, 6e-4);
}

TEST(EnneperGeometry, NormalIsTheAbsoluteDirectionOfThePosition) {
    const EnneperMesh surface;
    for (const SurfaceVertex& v : enneperVertices(surface)) {
        const Vec3 n = v.normal;
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
        for (float c : {n.x, n.y, n.z}) {
            EXPECT_GE(c, 0.0f);
            EXPECT_LE(c, 1.0f);
        }
        const float length = std::sqrt(v.position.x * v.position.x + v.position.y * v.position.y +
                                       v.position.z * v.position.z);
        EXPECT_NEAR(n.x, std::fabs(v.position.x) / length, 1e-6f);
        EXPECT_NEAR(n.z, std::fabs(v.position.z) / length, 1e-6f);
    }
    // P(-u, -v) = (-x, -y, z), so the normals agree.
    const float points[][2] = {{0.3f, 1.2f}, {-1.7f, 0.4f}, {2.0f, -2.0f}, {0.0944f, 1.6652f}};
    for (const auto& p : points)
        expectNear(surface.normal(-p[0], -p[1]), surface.normal(p[0], p[1]), 0.0f);
    // Where the position is the origin there is no direction: a zero vector, no NaNs.
    expectNear(surface.normal(0.0f, 0.0f), {0.0f, 0.0f, 0.0f}, 0.0f);
}

TEST(EnneperListing, LayoutOfOneBuild) {
    const std::string text = enneperListing(EnneperMesh{});
    const std::vector<std::string> lines = splitLines(text);
    ASSERT_EQ(lines.size(), 129u); // 128 line breaks
    EXPECT_EQ(lines[0], "-7.33 -7.33 0.00 -3.62 -3.62 0.00");
    EXPECT_EQ(countTriples(lines[0]), 2);
    for (std::size_t i = 1; i < 128; ++i)
        EXPECT_EQ(countTriples(lines[i]), 3) << "line " << i;
    // The last triple, the far corner (9.18, 9.18, 0), ends in a blank and no line break.
    EXPECT_EQ(lines[128], "9.18 9.18 0.00 ");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 128);
    EXPECT_EQ(lines[1], "-6.31 -3.69 -1.82 -7.33 -7.33 0.00 -3.69 -6.31 1.82");
}

TEST(EnneperListing, TriplesAreThePositionsWithTwoDecimals) {
    const EnneperMesh surface;
    const std::vector<SurfaceVertex> vertices = enneperVertices(surface);
    std::istringstream in(enneperListing(surface));
    for (const SurfaceVertex& v : vertices) {
        std::string x, y, z;
        ASSERT_TRUE(in >> x >> y >> z);
        char expected[3][32];
        std::snprintf(expected[0], 32, "%.2f", v.position.x);
        std::snprintf(expected[1], 32, "%.2f", v.position.y);
        std::snprintf(expected[2], 32, "%.2f", v.position.z);
        EXPECT_EQ(x, expected[0]);
        EXPECT_EQ(y, expected[1]);
        EXPECT_EQ(z, expected[2]);
    }
    std::string rest;
    EXPECT_FALSE(in >> rest);
}

TEST(EnneperListing, ThreeBuildsContinueEachOthersLines) {
    // The program's three surfaces share the defaults: 1,152 triples, the first line of two,
    // every later full line of three (each build's first two join the previous build's last
    // one), and the very last triple left open.
    const std::string one = enneperListing(EnneperMesh{});
    const std::vector<std::string> lines = splitLines(one + one + one);
    ASSERT_EQ(lines.size(), 385u);
    int triples = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int n = countTriples(lines[i]);
        triples += n;
        if (i == 0)
            EXPECT_EQ(n, 2);
        else if (i + 1 < lines.size())
            EXPECT_EQ(n, 3) << "line " << i;
        else
            EXPECT_EQ(n, 1);
    }
    EXPECT_EQ(triples, 1152);
    EXPECT_EQ(lines[128], "9.18 9.18 0.00 -7.33 -7.33 0.00 -3.62 -3.62 0.00");
}
