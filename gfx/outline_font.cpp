#include "gfx/outline_font.h"

#include "platform/glyph_outline.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const int LIST_COUNT = 256;
const int BUILT_GLYPHS = 255; // codes 0 to 254; the list of code 255 stays empty

// The filled area of one glyph as triangles, from the GLU tessellator.
struct Tessellation {
    std::vector<platform::GlyphPoint> vertices; // the outline's points, then those GLU adds
    std::vector<int> triangles;                 // three vertex indices each
    bool failed = false;
};

// Vertex data handed to GLU: index + 1, so that no vertex is a null pointer (GLU reads a null
// from the combine callback as "no vertex made").
void* vertexData(std::size_t index) {
    return reinterpret_cast<void*>(index + 1);
}
int vertexIndex(void* data) {
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(data) - 1);
}

Tessellation& tessellation(void* user) {
    return *static_cast<Tessellation*>(user);
}

void GLAPIENTRY onBegin(GLenum, void*) {}
void GLAPIENTRY onEnd(void*) {}
// Having an edge-flag callback makes GLU give plain triangles only (no fans or strips).
void GLAPIENTRY onEdgeFlag(GLboolean, void*) {}

void GLAPIENTRY onVertex(void* data, void* user) {
    tessellation(user).triangles.push_back(vertexIndex(data));
}

// A vertex where contours cross or touch.
void GLAPIENTRY onCombine(GLdouble coords[3], void* /*neighbours*/[4], GLfloat /*weights*/[4],
                          void** out, void* user) {
    Tessellation& t = tessellation(user);
    t.vertices.push_back({static_cast<float>(coords[0]), static_cast<float>(coords[1])});
    *out = vertexData(t.vertices.size() - 1);
}

void GLAPIENTRY onError(GLenum, void* user) {
    tessellation(user).failed = true;
}

using Callback = void(GLAPIENTRY*)();

GLUtesselator* newTessellator() {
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

// Fills `t` with the triangles of the outline's filled area (non-zero winding, so overlapping
// contours such as an accent over its letter fill once). Each triangle turns
// counter-clockwise seen from +z.
void tessellate(GLUtesselator* tess, const platform::GlyphOutline& outline, Tessellation* t) {
    t->vertices = outline.points;
    t->triangles.clear();
    t->failed = false;
    if (outline.contourEnds.empty()) return;
    gluTessBeginPolygon(tess, t);
    int start = 0;
    for (int end : outline.contourEnds) {
        gluTessBeginContour(tess);
        for (int i = start; i < end; ++i) {
            // GLU copies the coordinates; the data pointer names the vertex.
            GLdouble coords[3] = {outline.points[i].x, outline.points[i].y, 0.0};
            gluTessVertex(tess, coords, vertexData(i));
        }
        gluTessEndContour(tess);
        start = end;
    }
    gluTessEndPolygon(tess);
    if (t->failed) {
        t->triangles.clear();
        return;
    }
    t->triangles.resize(t->triangles.size() / 3 * 3);
    for (std::size_t i = 0; i < t->triangles.size(); i += 3) {
        const platform::GlyphPoint& a = t->vertices[t->triangles[i]];
        const platform::GlyphPoint& b = t->vertices[t->triangles[i + 1]];
        const platform::GlyphPoint& c = t->vertices[t->triangles[i + 2]];
        float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (area < 0.0f) std::swap(t->triangles[i + 1], t->triangles[i + 2]);
    }
}

GlyphMetrics metricsOf(const platform::GlyphOutline& outline) {
    GlyphMetrics m;
    m.cellIncX = outline.advance;
    if (outline.points.empty()) return m;
    float minX = outline.points[0].x, maxX = minX;
    float minY = outline.points[0].y, maxY = minY;
    for (const platform::GlyphPoint& p : outline.points) {
        minX = std::fmin(minX, p.x);
        maxX = std::fmax(maxX, p.x);
        minY = std::fmin(minY, p.y);
        maxY = std::fmax(maxY, p.y);
    }
    m.blackBoxX = maxX - minX;
    m.blackBoxY = maxY - minY;
    m.originX = minX;
    m.originY = maxY;
    return m;
}

// Records one glyph into the list being compiled. The faces go back to front (back face, side
// walls, front face), so that with depth testing off, as the text scenes draw, the front
// face lands on top.
void recordGlyph(const platform::GlyphOutline& outline, const Tessellation& t, float extrusion) {
    const float back = -extrusion;
    glBegin(GL_TRIANGLES);
    glNormal3f(0.0f, 0.0f, -1.0f);
    for (std::size_t i = 0; i < t.triangles.size(); i += 3)
        for (int k = 2; k >= 0; --k) { // reversed: the back face turns towards -z
            const platform::GlyphPoint& p = t.vertices[t.triangles[i + k]];
            glVertex3f(p.x, p.y, back);
        }
    glEnd();

    // One quad per outline segment, with the segment's outward normal. The filled area lies on
    // the left of each contour, so outward is the segment's direction turned clockwise.
    glBegin(GL_QUADS);
    int start = 0;
    for (int end : outline.contourEnds) {
        for (int i = start; i < end; ++i) {
            const platform::GlyphPoint& p0 = outline.points[i];
            const platform::GlyphPoint& p1 = outline.points[i + 1 < end ? i + 1 : start];
            float nx = p1.y - p0.y, ny = p0.x - p1.x;
            float length = std::sqrt(nx * nx + ny * ny);
            if (length == 0.0f) continue;
            glNormal3f(nx / length, ny / length, 0.0f);
            glVertex3f(p0.x, p0.y, 0.0f);
            glVertex3f(p0.x, p0.y, back);
            glVertex3f(p1.x, p1.y, back);
            glVertex3f(p1.x, p1.y, 0.0f);
        }
        start = end;
    }
    glEnd();

    glBegin(GL_TRIANGLES);
    glNormal3f(0.0f, 0.0f, 1.0f);
    for (int index : t.triangles) {
        const platform::GlyphPoint& p = t.vertices[index];
        glVertex3f(p.x, p.y, 0.0f);
    }
    glEnd();

    glTranslatef(outline.advance, 0.0f, 0.0f);
}

} // namespace

OutlineFont::OutlineFont(float extrusion, const char* faceName) {
    glyphMetrics = new GlyphMetrics[LIST_COUNT];
    listBase = glGenLists(LIST_COUNT);
    if (listBase == 0) return;
    platform::GlyphFace* face = platform::openGlyphFace(faceName);
    if (!face) return;
    GLUtesselator* tess = newTessellator();
    if (!tess) {
        platform::closeGlyphFace(face);
        return;
    }
    platform::GlyphOutline outline;
    Tessellation t;
    for (int code = 0; code < BUILT_GLYPHS; ++code) {
        if (!platform::loadGlyphOutline(face, static_cast<unsigned char>(code), &outline)) continue;
        tessellate(tess, outline, &t);
        glyphMetrics[code] = metricsOf(outline);
        glNewList(listBase + code, GL_COMPILE);
        recordGlyph(outline, t, extrusion);
        glEndList();
    }
    gluDeleteTess(tess);
    platform::closeGlyphFace(face);
}

OutlineFont::~OutlineFont() {
    delete[] glyphMetrics;
}

void OutlineFont::print(const char* text) {
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_TEXTURE_2D);
    glListBase(listBase);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Without lists of its own (none could be reserved) the font must not call list names
    // that may belong to others.
    if (!text || listBase == 0) return;
    glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
}
