#include "gfx/glyph_tessellation.h"

#include <cstdint>

namespace {

// Vertex data handed to GLU: index + 1, so that no vertex is a null pointer (GLU reads a null
// from the combine callback as "no vertex made").
void* vertexData(std::size_t index) {
    return reinterpret_cast<void*>(index + 1);
}
int vertexIndex(void* data) {
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(data) - 1);
}

GlyphTessellation& tessellation(void* user) {
    return *static_cast<GlyphTessellation*>(user);
}

void GLAPIENTRY onBegin(GLenum, void*) {}
void GLAPIENTRY onEnd(void*) {}
// Having an edge-flag callback makes GLU give plain triangles only (no fans or strips).
void GLAPIENTRY onEdgeFlag(GLboolean, void*) {}

void GLAPIENTRY onVertex(void* data, void* user) {
    tessellation(user).corners.push_back(vertexIndex(data));
}

// A vertex where contours cross or touch.
void GLAPIENTRY onCombine(GLdouble coords[3], void* /*neighbours*/[4], GLfloat /*weights*/[4],
                          void** out, void* user) {
    GlyphTessellation& t = tessellation(user);
    t.vertices.push_back({static_cast<float>(coords[0]), static_cast<float>(coords[1])});
    *out = vertexData(t.vertices.size() - 1);
}

void GLAPIENTRY onError(GLenum, void* user) {
    tessellation(user).failed = true;
}

using Callback = void(GLAPIENTRY*)();

} // namespace

GLUtesselator* newGlyphTessellator() {
    GLUtesselator* tess = gluNewTess();
    if (!tess) return nullptr;
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(onBegin));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(onEnd));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(onEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(onVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(onCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(onError));
    return tess;
}

void tessellateGlyph(GLUtesselator* tess, const platform::GlyphOutline& outline,
                     GlyphTessellation* t) {
    t->vertices = outline.points;
    t->corners.clear();
    t->failed = false;
    if (outline.contourEnds.empty()) return;
    gluTessBeginPolygon(tess, t);
    int start = 0;
    for (int end : outline.contourEnds) {
        gluTessBeginContour(tess);
        for (int i = start; i < end; ++i) {
            // GLU copies the coordinates; the data pointer names the vertex.
            GLdouble coords[3] = {outline.points[i].x, outline.points[i].y, 0.0};
            gluTessVertex(tess, coords, vertexData(static_cast<std::size_t>(i)));
        }
        gluTessEndContour(tess);
        start = end;
    }
    gluTessEndPolygon(tess);
}
