// The GLU tessellator on the web, where the page has no GLU: the font's letters (flat contours
// in the plane z = 0) cut into triangles. The filled area is found as GLU finds it, by the
// winding rule, so that overlapping contours (an accent over its letter) fill once; the
// triangles themselves are the page's own: the area is cut into horizontal slabs at every
// point's height and wherever two edges cross, each slab's filled spans are trapezoids between
// two edges, and a trapezoid that goes on between the same two edges in the next slab is one
// with it. About two triangles a point; vertices that are not the contours' own (where edges
// cross, or where a trapezoid ends on an edge) are made through the combine callback, as GLU
// makes the points where contours cross.
//
// Output is always separate triangles (GL_TRIANGLES), GLU's answer when an edge-flag callback
// is set; every corner is reported as starting a boundary edge. The boundary-only mode is not
// offered. Errors are reported through the error callback as GLU reports them: a call out of
// order (and the missing begin is then made, as GLU makes it), an unknown winding rule or
// callback, and a vertex to be made with no combine callback (then no triangles at all).
#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

struct GLUtesselator {
    struct Vertex {
        double x, y, z;
        void* data;
    };
    GLenum windingRule = GLU_TESS_WINDING_ODD;
    double normalZ = 0.0; // 0: the plane's own normal, taken as +z
    std::vector<std::vector<Vertex>> contours;
    bool inPolygon = false, inContour = false;
    void* polygonData = nullptr;

    // The callbacks, each either plain or with the polygon's data.
    void(GLAPIENTRY* begin)(GLenum) = nullptr;
    void(GLAPIENTRY* beginData)(GLenum, void*) = nullptr;
    void(GLAPIENTRY* edgeFlag)(GLboolean) = nullptr;
    void(GLAPIENTRY* edgeFlagData)(GLboolean, void*) = nullptr;
    void(GLAPIENTRY* vertex)(void*) = nullptr;
    void(GLAPIENTRY* vertexData)(void*, void*) = nullptr;
    void(GLAPIENTRY* end)() = nullptr;
    void(GLAPIENTRY* endData)(void*) = nullptr;
    void(GLAPIENTRY* error)(GLenum) = nullptr;
    void(GLAPIENTRY* errorData)(GLenum, void*) = nullptr;
    void(GLAPIENTRY* combine)(GLdouble[3], void* [4], GLfloat[4], void**) = nullptr;
    void(GLAPIENTRY* combineData)(GLdouble[3], void* [4], GLfloat[4], void**, void*) = nullptr;

    void reportError(GLenum code) {
        if (errorData)
            errorData(code, polygonData);
        else if (error)
            error(code);
    }
};

namespace {

using Vertex = GLUtesselator::Vertex;

// A non-horizontal edge, bottom to top, with the sign of its direction.
struct Edge {
    const Vertex* low;
    const Vertex* high;
    int winding; // what crossing it from left to right adds to the winding number

    double xAt(double y) const {
        if (y == low->y) return low->x;
        if (y == high->y) return high->x;
        return low->x + (high->x - low->x) * (y - low->y) / (high->y - low->y);
    }
};

bool inside(GLenum rule, int winding) {
    switch (rule) {
    case GLU_TESS_WINDING_NONZERO:
        return winding != 0;
    case GLU_TESS_WINDING_POSITIVE:
        return winding > 0;
    case GLU_TESS_WINDING_NEGATIVE:
        return winding < 0;
    case GLU_TESS_WINDING_ABS_GEQ_TWO:
        return winding >= 2 || winding <= -2;
    default:
        return winding & 1;
    }
}

// The heights at which some edge crosses another between their ends. Only edges whose heights
// overlap can cross: taken in the order of their lower ends, an edge meets those that start
// below its upper end.
void addCrossings(const std::vector<Edge>& edges, std::vector<double>* heights) {
    std::vector<const Edge*> byLow;
    for (const Edge& e : edges)
        byLow.push_back(&e);
    std::sort(byLow.begin(), byLow.end(),
              [](const Edge* a, const Edge* b) { return a->low->y < b->low->y; });
    for (std::size_t i = 0; i < byLow.size(); ++i) {
        const Edge& a = *byLow[i];
        for (std::size_t j = i + 1; j < byLow.size() && byLow[j]->low->y < a.high->y; ++j) {
            const Edge& b = *byLow[j];
            const double bottom = b.low->y;
            const double top = std::min(a.high->y, b.high->y);
            const double below = a.xAt(bottom) - b.xAt(bottom);
            const double above = a.xAt(top) - b.xAt(top);
            if ((below < 0.0 && above > 0.0) || (below > 0.0 && above < 0.0)) {
                const double y = bottom + (top - bottom) * below / (below - above);
                if (y > bottom && y < top) heights->push_back(y);
            }
        }
    }
}

// A trapezoid still growing upwards between two edges.
struct Open {
    int left, right;
    double bottom;
};

class Triangulation {
  public:
    Triangulation(GLUtesselator* tess, const std::vector<Edge>& edges, bool flip)
        : tess(tess), edges(edges), flip(flip) {}

    bool failed = false;
    std::vector<void*> corners; // three a triangle

    void trapezoid(const Open& t, double top) {
        const Corner bottomLeft = corner(t.left, t.bottom), bottomRight = corner(t.right, t.bottom);
        const Corner topRight = corner(t.right, top), topLeft = corner(t.left, top);
        if (!same(bottomLeft, bottomRight)) triangle(bottomLeft, bottomRight, topRight);
        if (!same(topLeft, topRight)) triangle(bottomLeft, topRight, topLeft);
    }

  private:
    struct Corner {
        double x, y;
        void* data;
    };

    GLUtesselator* tess;
    const std::vector<Edge>& edges;
    bool flip; // the plane is seen from -z: triangles turn the other way
    std::map<std::pair<int, double>, void*> made; // vertices made on an edge, by edge and height

    static bool same(const Corner& a, const Corner& b) { return a.x == b.x && a.y == b.y; }

    void triangle(const Corner& a, const Corner& b, const Corner& c) {
        corners.push_back(a.data);
        corners.push_back(flip ? c.data : b.data);
        corners.push_back(flip ? b.data : c.data);
    }

    // The point of edge `e` at height `y`: one of its ends, or a vertex made there.
    Corner corner(int e, double y) {
        const Edge& edge = edges[e];
        if (y == edge.low->y) return {edge.low->x, y, edge.low->data};
        if (y == edge.high->y) return {edge.high->x, y, edge.high->data};
        const double x = edge.xAt(y);
        void*& data = made[{e, y}];
        if (!data && !failed) {
            if (!tess->combine && !tess->combineData) {
                failed = true;
                tess->reportError(GLU_TESS_NEED_COMBINE_CALLBACK);
                return {x, y, nullptr};
            }
            GLdouble coords[3] = {x, y, 0.0};
            const double share = (y - edge.low->y) / (edge.high->y - edge.low->y);
            void* neighbours[4] = {edge.low->data, edge.high->data, nullptr, nullptr};
            GLfloat weights[4] = {static_cast<GLfloat>(1.0 - share), static_cast<GLfloat>(share),
                                  0.0f, 0.0f};
            if (tess->combineData)
                tess->combineData(coords, neighbours, weights, &data, tess->polygonData);
            else
                tess->combine(coords, neighbours, weights, &data);
        }
        return {x, y, data};
    }
};

void tessellate(GLUtesselator* tess) {
    // Seen from -z the contours turn the other way round.
    const bool flip = tess->normalZ < 0.0;
    std::vector<Edge> edges;
    std::vector<double> heights;
    for (const std::vector<Vertex>& contour : tess->contours) {
        const std::size_t n = contour.size();
        if (n < 3) continue;
        for (std::size_t i = 0; i < n; ++i) {
            const Vertex& a = contour[i];
            const Vertex& b = contour[(i + 1) % n];
            heights.push_back(a.y);
            if (a.y == b.y) continue; // horizontal edges bound no slab's span
            // Counted from the left, an edge that runs downwards starts the inside of a
            // counter-clockwise contour.
            const int up = a.y < b.y ? 1 : -1;
            edges.push_back({up > 0 ? &a : &b, up > 0 ? &b : &a, flip ? up : -up});
        }
    }
    addCrossings(edges, &heights);
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());

    Triangulation out(tess, edges, flip);
    std::vector<Open> open, next;
    std::vector<int> active;
    for (std::size_t s = 0; s + 1 < heights.size() && !out.failed; ++s) {
        const double bottom = heights[s], top = heights[s + 1];
        const double middle = 0.5 * (bottom + top);
        active.clear();
        for (int e = 0; e < static_cast<int>(edges.size()); ++e)
            if (edges[e].low->y <= bottom && edges[e].high->y >= top) active.push_back(e);
        std::sort(active.begin(), active.end(),
                  [&](int a, int b) { return edges[a].xAt(middle) < edges[b].xAt(middle); });
        // The slab's filled spans, each between the edge where the fill starts and the edge
        // where it ends; one that goes on between the same edges keeps growing.
        next.clear();
        int winding = 0, left = -1;
        for (int e : active) {
            const bool wasInside = inside(tess->windingRule, winding);
            winding += edges[e].winding;
            const bool isInside = inside(tess->windingRule, winding);
            if (!wasInside && isInside) left = e;
            if (wasInside && !isInside) {
                auto going = std::find_if(open.begin(), open.end(), [&](const Open& t) {
                    return t.left == left && t.right == e;
                });
                if (going != open.end()) {
                    next.push_back(*going);
                    open.erase(going);
                } else {
                    next.push_back({left, e, bottom});
                }
            }
        }
        for (const Open& t : open)
            out.trapezoid(t, bottom);
        std::swap(open, next);
    }
    if (!heights.empty())
        for (const Open& t : open)
            out.trapezoid(t, heights.back());
    if (out.failed) return;

    if (tess->beginData)
        tess->beginData(GL_TRIANGLES, tess->polygonData);
    else if (tess->begin)
        tess->begin(GL_TRIANGLES);
    if (tess->edgeFlagData)
        tess->edgeFlagData(GL_TRUE, tess->polygonData);
    else if (tess->edgeFlag)
        tess->edgeFlag(GL_TRUE);
    for (void* data : out.corners) {
        if (tess->vertexData)
            tess->vertexData(data, tess->polygonData);
        else if (tess->vertex)
            tess->vertex(data);
    }
    if (tess->endData)
        tess->endData(tess->polygonData);
    else if (tess->end)
        tess->end();
}

// A call out of order is reported, and the polygon or contour it needs begun, as GLU does.
void requirePolygon(GLUtesselator* tess) {
    if (tess->inPolygon) return;
    tess->reportError(GLU_TESS_MISSING_BEGIN_POLYGON);
    tess->contours.clear();
    tess->polygonData = nullptr;
    tess->inPolygon = true;
}

void requireContour(GLUtesselator* tess) {
    requirePolygon(tess);
    if (tess->inContour) return;
    tess->reportError(GLU_TESS_MISSING_BEGIN_CONTOUR);
    tess->contours.emplace_back();
    tess->inContour = true;
}

template <typename Function> Function as(_GLUfuncptr f) {
    return reinterpret_cast<Function>(f);
}

} // namespace

extern "C" {

GLUtesselator* gluNewTess() {
    return new GLUtesselator;
}

void gluDeleteTess(GLUtesselator* tess) {
    delete tess;
}

void gluTessProperty(GLUtesselator* tess, GLenum which, GLdouble value) {
    if (which != GLU_TESS_WINDING_RULE) return;
    const GLenum rule = static_cast<GLenum>(value);
    if (rule == GLU_TESS_WINDING_ODD || rule == GLU_TESS_WINDING_NONZERO ||
        rule == GLU_TESS_WINDING_POSITIVE || rule == GLU_TESS_WINDING_NEGATIVE ||
        rule == GLU_TESS_WINDING_ABS_GEQ_TWO)
        tess->windingRule = rule;
    else
        tess->reportError(GLU_INVALID_VALUE);
}

void gluTessNormal(GLUtesselator* tess, GLdouble, GLdouble, GLdouble z) {
    tess->normalZ = z;
}

void gluTessCallback(GLUtesselator* tess, GLenum which, _GLUfuncptr f) {
    switch (which) {
    case GLU_TESS_BEGIN:
        tess->begin = as<void(GLAPIENTRY*)(GLenum)>(f);
        break;
    case GLU_TESS_BEGIN_DATA:
        tess->beginData = as<void(GLAPIENTRY*)(GLenum, void*)>(f);
        break;
    case GLU_TESS_EDGE_FLAG:
        tess->edgeFlag = as<void(GLAPIENTRY*)(GLboolean)>(f);
        break;
    case GLU_TESS_EDGE_FLAG_DATA:
        tess->edgeFlagData = as<void(GLAPIENTRY*)(GLboolean, void*)>(f);
        break;
    case GLU_TESS_VERTEX:
        tess->vertex = as<void(GLAPIENTRY*)(void*)>(f);
        break;
    case GLU_TESS_VERTEX_DATA:
        tess->vertexData = as<void(GLAPIENTRY*)(void*, void*)>(f);
        break;
    case GLU_TESS_END:
        tess->end = as<void(GLAPIENTRY*)()>(f);
        break;
    case GLU_TESS_END_DATA:
        tess->endData = as<void(GLAPIENTRY*)(void*)>(f);
        break;
    case GLU_TESS_ERROR:
        tess->error = as<void(GLAPIENTRY*)(GLenum)>(f);
        break;
    case GLU_TESS_ERROR_DATA:
        tess->errorData = as<void(GLAPIENTRY*)(GLenum, void*)>(f);
        break;
    case GLU_TESS_COMBINE:
        tess->combine = as<void(GLAPIENTRY*)(GLdouble[3], void* [4], GLfloat[4], void**)>(f);
        break;
    case GLU_TESS_COMBINE_DATA:
        tess->combineData =
            as<void(GLAPIENTRY*)(GLdouble[3], void* [4], GLfloat[4], void**, void*)>(f);
        break;
    default:
        tess->reportError(GLU_INVALID_ENUM);
        break;
    }
}

void gluTessBeginPolygon(GLUtesselator* tess, GLvoid* data) {
    if (tess->inContour) tess->reportError(GLU_TESS_MISSING_END_CONTOUR);
    if (tess->inPolygon) tess->reportError(GLU_TESS_MISSING_END_POLYGON);
    tess->contours.clear();
    tess->polygonData = data;
    tess->inPolygon = true;
    tess->inContour = false;
}

void gluTessBeginContour(GLUtesselator* tess) {
    requirePolygon(tess);
    if (tess->inContour) tess->reportError(GLU_TESS_MISSING_END_CONTOUR);
    tess->contours.emplace_back();
    tess->inContour = true;
}

void gluTessVertex(GLUtesselator* tess, GLdouble* location, GLvoid* data) {
    requireContour(tess);
    tess->contours.back().push_back({location[0], location[1], location[2], data});
}

void gluTessEndContour(GLUtesselator* tess) {
    requireContour(tess);
    tess->inContour = false;
}

void gluTessEndPolygon(GLUtesselator* tess) {
    requirePolygon(tess);
    if (tess->inContour) tess->reportError(GLU_TESS_MISSING_END_CONTOUR);
    tessellate(tess);
    tess->contours.clear();
    tess->inPolygon = tess->inContour = false;
}

} // extern "C"
