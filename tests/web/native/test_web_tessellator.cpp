// The web page's own GLU tessellator, built natively (without the system's GLU): its triangles
// cover exactly the area that the winding rule fills, once, for small shapes that show each
// rule, crossing and overlapping contours, and for every letter built into the program; and it
// reports what GLU reports where it cannot do its work.
#include "gfx/builtin_glyphs.h"
#include "gfx/glyph_tessellation.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Point {
    double x, y;
};
using Contours = std::vector<std::vector<Point>>;

// What a tessellation delivered: every vertex (the contours' own, then those it made) and the
// triangles' corners as indices into them.
struct Result {
    // Contour vertices come first, in the order they are fed in, so a running index over the
    // contours is also an index here.
    std::vector<Point> vertices;
    std::vector<int> corners;
    // One entry for each begin callback. The corners of different primitives are not kept apart,
    // which is why coverageFault accepts nothing but GL_TRIANGLES.
    std::vector<GLenum> primitives;
    std::vector<GLenum> errors;
};

// The user pointer is the one given to gluTessBeginPolygon; GLU hands it to the callbacks
// registered under the _DATA names.
Result& resultOf(void* user) {
    return *static_cast<Result*>(user);
}
// A vertex travels through GLU as its index plus one, so that vertex 0 is not a null pointer.
// onVertex takes the one off again, and a null handle comes back as -1, which coverageFault
// reports.
void* dataOf(std::size_t index) {
    return reinterpret_cast<void*>(index + 1);
}
void GLAPIENTRY onBegin(GLenum type, void* user) {
    resultOf(user).primitives.push_back(type);
}
// Empty, but it has to be registered: with an edge flag callback GLU delivers separate triangles
// instead of fans and strips.
void GLAPIENTRY onEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY onVertex(void* data, void* user) {
    resultOf(user).corners.push_back(static_cast<int>(reinterpret_cast<std::uintptr_t>(data)) - 1);
}
void GLAPIENTRY onEnd(void*) {}
// Called where contours cross or vertices merge. The new vertex goes behind the existing ones:
// with two squares fed in, indices 0 to 7 are taken, so the first one made is 8 and its handle 9.
// The neighbours' data and weights are not needed, as a vertex here is nothing but its position.
void GLAPIENTRY onCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* user) {
    Result& r = resultOf(user);
    r.vertices.push_back({coords[0], coords[1]});
    *out = dataOf(r.vertices.size() - 1);
}
void GLAPIENTRY onError(GLenum error, void* user) {
    resultOf(user).errors.push_back(error);
}

using Callback = void(GLAPIENTRY*)();

// The case table fills these fields by position, so their order matters: {GLU_TESS_WINDING_ODD}
// sets the rule and leaves the other two at their defaults.
struct Settings {
    GLenum rule = GLU_TESS_WINDING_NONZERO;
    double normalZ = 1.0;
    bool combine = true;
};

Result tessellate(const Contours& contours, const Settings& settings) {
    Result r;
    for (const std::vector<Point>& c : contours)
        r.vertices.insert(r.vertices.end(), c.begin(), c.end());
    // The callbacks write into r through the pointer given to gluTessBeginPolygon, so r has to
    // stay in place until gluTessEndPolygon returns.
    GLUtesselator* tess = gluNewTess();
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, settings.rule);
    gluTessNormal(tess, 0.0, 0.0, settings.normalZ);
    // The cast drops each callback's signature, and the tessellator calls it by the signature its
    // enum stands for. Each name must therefore be paired with a function of exactly that form.
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(onBegin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(onEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(onVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(onEnd));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(onError));
    if (settings.combine)
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(onCombine));
    gluTessBeginPolygon(tess, &r);
    std::size_t index = 0;
    for (const std::vector<Point>& c : contours) {
        gluTessBeginContour(tess);
        for (const Point& p : c) {
            GLdouble coords[3] = {p.x, p.y, 0.0};
            gluTessVertex(tess, coords, dataOf(index++));
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    return r;
}

// Follows a ray from p towards +x and counts the edges it meets: +1 for one going up, -1 for one
// going down. For square(0, 0, 2) and p = (1, 1) only the right edge counts, giving 1. The
// half-open test on y counts a corner shared by two edges once. The sign is as seen from +z; the
// case seen from -z uses the non-zero rule, which ignores it.
int windingAt(const Contours& contours, Point p) {
    int winding = 0;
    for (const std::vector<Point>& c : contours)
        for (std::size_t i = 0; i < c.size(); ++i) {
            const Point a = c[i], b = c[(i + 1) % c.size()];
            const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
            if (a.y <= p.y && b.y > p.y && side > 0) ++winding;
            if (b.y <= p.y && a.y > p.y && side < 0) --winding;
        }
    return winding;
}

// The odd test also holds for negative windings, since -1 & 1 is 1. The default branch serves
// GLU_TESS_WINDING_ABS_GEQ_TWO.
bool filled(GLenum rule, int w) {
    switch (rule) {
    case GLU_TESS_WINDING_ODD:
        return w & 1;
    case GLU_TESS_WINDING_NONZERO:
        return w != 0;
    case GLU_TESS_WINDING_POSITIVE:
        return w > 0;
    case GLU_TESS_WINDING_NEGATIVE:
        return w < 0;
    default:
        return std::abs(w) >= 2;
    }
}

// Twice the signed area of the triangle abc: positive when it turns counter-clockwise, zero when
// the points are in line.
double cross(Point a, Point b, Point c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Checks over a grid of points (placed off every simple fraction, so that none falls on an
// edge) that each filled point lies in exactly one triangle and each empty one in none, and
// that every triangle turns the way the normal asks. Returns a description of the first fault.
std::string coverageFault(const Contours& contours, const Result& r, const Settings& settings) {
    // This check and the next come first because the loops below read corners in threes and use
    // them as indices unchecked.
    if (r.corners.size() % 3 != 0) return "the corners are not whole triangles";
    for (int index : r.corners)
        if (index < 0 || index >= static_cast<int>(r.vertices.size()))
            return "a corner names no vertex";
    for (GLenum type : r.primitives)
        if (type != GL_TRIANGLES) return "a primitive other than separate triangles";
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const std::vector<Point>& c : contours)
        for (const Point& p : c) {
            minX = std::fmin(minX, p.x);
            maxX = std::fmax(maxX, p.x);
            minY = std::fmin(minY, p.y);
            maxY = std::fmax(maxY, p.y);
        }
    for (std::size_t t = 0; t < r.corners.size(); t += 3) {
        const double area = cross(r.vertices[r.corners[t]], r.vertices[r.corners[t + 1]],
                                  r.vertices[r.corners[t + 2]]);
        // Zero area is accepted, and the small tolerance lets through slivers whose sign is mere
        // rounding.
        if (area * settings.normalZ < -1e-12) return "a triangle turns against the normal";
    }
    const int n = 61;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // The offsets come to about 0.675 and 0.367 of a cell, so each point stays inside its
            // cell and the box. For a box from 0 to 3 the first point is near (0.033, 0.018).
            const Point p = {minX + (maxX - minX) * (i + 0.5 + 0.1234567 * std::sqrt(2.0)) / n,
                             minY + (maxY - minY) * (j + 0.5 - 0.0765432 * std::sqrt(3.0)) / n};
            int covered = 0;
            for (std::size_t t = 0; t < r.corners.size(); t += 3) {
                const Point a = r.vertices[r.corners[t]], b = r.vertices[r.corners[t + 1]],
                            c = r.vertices[r.corners[t + 2]];
                const double u = cross(a, b, p), v = cross(b, c, p), w = cross(c, a, p);
                // Either direction counts as inside, as the turning was checked above. A point on
                // an edge would count for neither neighbour, hence the odd offsets.
                if ((u > 0 && v > 0 && w > 0) || (u < 0 && v < 0 && w < 0)) ++covered;
            }
            const int expected = filled(settings.rule, windingAt(contours, p)) ? 1 : 0;
            if (covered != expected)
                return "the point (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                       ") lies in " + std::to_string(covered) + " triangles, not " +
                       std::to_string(expected);
        }
    return "";
}

std::vector<Point> square(double x, double y, double size, bool clockwise = false) {
    std::vector<Point> s = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    // Swapping the second and fourth corners reverses the direction and keeps the starting corner.
    if (clockwise) std::swap(s[1], s[3]);
    return s;
}

struct Case {
    const char* name;
    Contours contours;
    Settings settings;
};

TEST(WebTessellator, FillsWhatTheWindingRuleFills) {
    const Contours overlapping = {square(0, 0, 2), square(1, 1, 2)};
    const Contours bowTie = {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}};
    // The inner square has winding 0 when it turns the other way and 2 when it turns the same way:
    // empty by the odd rule, filled by the non-zero one. The overlapping squares share the area
    // from 1 to 2 with winding 2. The bow tie's halves have windings 1 and -1, so both are filled.
    // The clockwise square has -1, so the positive rule must give no triangles.
    const Case cases[] = {
        {"a square with a hole turning the other way",
         {square(0, 0, 3), square(1, 1, 1, true)},
         {}},
        {"a hole turning the same way, odd rule",
         {square(0, 0, 3), square(1, 1, 1)},
         {GLU_TESS_WINDING_ODD}},
        {"a hole turning the same way, non-zero rule", {square(0, 0, 3), square(1, 1, 1)}, {}},
        {"two overlapping squares, non-zero rule", overlapping, {}},
        {"two overlapping squares, odd rule", overlapping, {GLU_TESS_WINDING_ODD}},
        {"two overlapping squares, where both are", overlapping, {GLU_TESS_WINDING_ABS_GEQ_TWO}},
        {"a clockwise square, negative rule", {square(0, 0, 2, true)}, {GLU_TESS_WINDING_NEGATIVE}},
        {"a clockwise square, positive rule", {square(0, 0, 2, true)}, {GLU_TESS_WINDING_POSITIVE}},
        {"a contour crossing itself", bowTie, {}},
        {"a triangle touching a square's edge with its tip",
         {square(0, 0, 2), {{1, 2}, {3, 3}, {1, 4}}},
         {}},
        {"a square seen from -z", {square(0, 0, 2)}, {GLU_TESS_WINDING_NONZERO, -1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = tessellate(c.contours, c.settings);
        EXPECT_TRUE(r.errors.empty());
        EXPECT_EQ(coverageFault(c.contours, r, c.settings), "");
    }
    // Where the bow tie's edges cross, one vertex is made for each edge there.
    EXPECT_GT(tessellate(bowTie, {}).vertices.size(), bowTie[0].size());
}

TEST(WebTessellator, ReportsWhatGluReports) {
    // A vertex to be made and no combine callback to make it: an error and no triangles.
    Settings noCombine;
    noCombine.combine = false;
    const Result r = tessellate({{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, noCombine);
    EXPECT_EQ(r.errors, std::vector<GLenum>{GLU_TESS_NEED_COMBINE_CALLBACK});
    EXPECT_TRUE(r.corners.empty());

    // Calls out of order are reported, and what they need is begun or ended, as GLU does.
    Result stray;
    GLUtesselator* tess = gluNewTess();
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(onError));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(onVertex));
    gluTessBeginPolygon(tess, &stray);
    GLdouble at[3] = {0, 0, 0};
    gluTessVertex(tess, at, dataOf(0));
    gluTessEndPolygon(tess);
    // The polygon has ended, yet this error is expected in stray too, so the callback must still
    // receive the last polygon's user pointer.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, 12345);
    gluDeleteTess(tess);
    EXPECT_EQ(stray.errors, (std::vector<GLenum>{GLU_TESS_MISSING_BEGIN_CONTOUR,
                                                 GLU_TESS_MISSING_END_CONTOUR, GLU_INVALID_VALUE}));
    EXPECT_TRUE(stray.corners.empty());
}

TEST(WebTessellator, FillsEveryBuiltInLetterOnce) {
    // One tessellator serves all the letters, so anything a letter left behind in it would show in
    // the next.
    GLUtesselator* tess = newGlyphTessellator();
    ASSERT_NE(tess, nullptr);
    int letters = 0;
    std::size_t triangles = 0, points = 0;
    for (int code = 0; code < 255; ++code) {
        platform::GlyphOutline outline;
        if (!loadBuiltinGlyph(static_cast<unsigned char>(code), &outline)) continue;
        ++letters;
        GlyphTessellation t;
        tessellateGlyph(tess, outline, &t);
        SCOPED_TRACE("code " + std::to_string(code));
        ASSERT_FALSE(t.failed);
        Contours contours;
        Result r;
        int start = 0;
        // Each entry is the index just past a contour's last point: ends of 4 and 7 mean points 0
        // to 3 and 4 to 6.
        for (int end : outline.contourEnds) {
            contours.emplace_back();
            for (int i = start; i < end; ++i)
                contours.back().push_back({outline.points[i].x, outline.points[i].y});
            start = end;
        }
        for (const platform::GlyphPoint& p : t.vertices)
            r.vertices.push_back({p.x, p.y});
        r.corners = t.corners;
        // Default settings: letters are judged by the non-zero rule with triangles
        // counter-clockwise. r.primitives stays empty here, so the check on primitive types has
        // nothing to test.
        EXPECT_EQ(coverageFault(contours, r, {}), "");
        triangles += t.corners.size() / 3;
        points += outline.points.size();
    }
    gluDeleteTess(tess);
    // Codes without a glyph are skipped above, so without this the test would pass even if no
    // letter loaded.
    EXPECT_GT(letters, 190);
    std::printf("%d letters, %zu points, %zu triangles\n", letters, points, triangles);
}

} // namespace
