#include "gfx/outline_font.h"

#include "gfx/builtin_glyphs.h"
#include "gfx/glyph_flattening.h"
#include "gfx/glyph_tessellation.h"

#include "platform/glyph_outline.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const int LIST_COUNT = 256;
const int BUILT_GLYPHS = 255; // codes 0 to 254; the list of code 255 stays empty

// Side walls meeting at less than this turn (30 degrees) share their normal.
const float SMOOTH_TURN_COS = 0.866f;

struct Normal2 {
    float x, y;
};

// Keeps the whole triangles of `t`, each turned counter-clockwise seen from +z; none when GLU
// failed.
void orientTriangles(GlyphTessellation* t) {
    if (t->failed) {
        t->corners.clear();
        return;
    }
    t->corners.resize(t->corners.size() / 3 * 3);
    for (std::size_t i = 0; i < t->corners.size(); i += 3) {
        const platform::GlyphPoint& a = t->vertices[t->corners[i]];
        const platform::GlyphPoint& b = t->vertices[t->corners[i + 1]];
        const platform::GlyphPoint& c = t->vertices[t->corners[i + 2]];
        float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (area < 0.0f) std::swap(t->corners[i + 1], t->corners[i + 2]);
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

// The outward unit normal of the segment from a to b. The filled area lies on the left of
// each contour, so outward is the segment's direction turned clockwise.
Normal2 outwardNormal(const platform::GlyphPoint& a, const platform::GlyphPoint& b) {
    float nx = b.y - a.y, ny = a.x - b.x;
    float length = std::sqrt(nx * nx + ny * ny);
    if (length == 0.0f) return {0.0f, 0.0f};
    return {nx / length, ny / length};
}

void wallEdge(const platform::GlyphPoint& p, Normal2 n, float back) {
    glNormal3f(n.x, n.y, 0.0f);
    glVertex3f(p.x, p.y, 0.0f);
    glVertex3f(p.x, p.y, back);
}

// The side walls: one quad strip around each contour, from the front face back to z = back.
// Where the outline turns gently (the pieces of a flattened curve) the two walls share the
// mean of their normals, so curved sides shade smoothly; at a corner each wall keeps its own,
// with a zero-width quad between them.
void recordSideWalls(const platform::GlyphOutline& outline, float back) {
    int start = 0;
    for (int end : outline.contourEnds) {
        const int n = end - start;
        const platform::GlyphPoint* p = &outline.points[start];
        glBegin(GL_QUAD_STRIP);
        Normal2 first = outwardNormal(p[0], p[1 % n]);
        Normal2 before = outwardNormal(p[n - 1], p[0]);
        for (int i = 0; i <= n; ++i) {
            const platform::GlyphPoint& here = p[i % n];
            Normal2 after = i < n ? outwardNormal(here, p[(i + 1) % n]) : first;
            float cosTurn = before.x * after.x + before.y * after.y;
            if (cosTurn >= SMOOTH_TURN_COS) {
                float mx = before.x + after.x, my = before.y + after.y;
                float length = std::sqrt(mx * mx + my * my);
                wallEdge(here, {mx / length, my / length}, back);
            } else {
                if (i > 0) wallEdge(here, before, back);
                if (i < n) wallEdge(here, after, back);
            }
            before = after;
        }
        glEnd();
        start = end;
    }
}

// Records the filled face of a glyph at z = 0, facing +z, into `faceList`, and the glyph into
// `list`: back face, side walls, front face, so that with depth testing off, as the text
// scenes draw, the front face lands on top. The back face is the face list again, mirrored
// onto z = -extrusion: the mirror turns its normal to -z and also its winding, hence the
// clockwise front-face rule while it draws. Recording the face once saves a third of the
// vertices, which is most of the font's start-up time.
void recordGlyph(unsigned list, unsigned faceList, const platform::GlyphOutline& outline,
                 const GlyphTessellation& t, float extrusion) {
    const bool filled = !t.corners.empty();
    if (filled) {
        glNewList(faceList, GL_COMPILE);
        glBegin(GL_TRIANGLES);
        glNormal3f(0.0f, 0.0f, 1.0f);
        for (int index : t.corners) {
            const platform::GlyphPoint& p = t.vertices[index];
            glVertex3f(p.x, p.y, 0.0f);
        }
        glEnd();
        glEndList();
    }

    glNewList(list, GL_COMPILE);
    if (filled) {
        glPushMatrix();
        glTranslatef(0.0f, 0.0f, -extrusion);
        glScalef(1.0f, 1.0f, -1.0f);
        glFrontFace(GL_CW);
        glCallList(faceList);
        glFrontFace(GL_CCW);
        glPopMatrix();
    }
    recordSideWalls(outline, -extrusion);
    if (filled) glCallList(faceList);
    glTranslatef(outline.advance, 0.0f, 0.0f);
    glEndList();
}

} // namespace

FontShapes::FontShapes(const char* faceName) : faceName(faceName ? faceName : "") {
    // A system face, or where none can be used the letters built into the program; both
    // tessellated here.
    platform::GlyphFace* face = platform::openGlyphFace(faceName);
    GLUtesselator* tess = newGlyphTessellator();
    if (!tess) {
        platform::closeGlyphFace(face);
        return;
    }
    builtIn = !face;
    glyphs.resize(BUILT_GLYPHS);
    for (int code = 0; code < BUILT_GLYPHS; ++code) {
        const unsigned char c = static_cast<unsigned char>(code);
        Glyph& g = glyphs[code];
        if (face) {
            platform::GlyphCurves curves;
            if (!platform::loadGlyphCurves(face, c, &curves)) continue;
            flattenGlyph(curves, &g.outline);
        } else if (!loadBuiltinGlyph(c, &g.outline)) {
            continue;
        }
        tessellateGlyph(tess, g.outline, &g.triangles);
        orientTriangles(&g.triangles);
        g.metrics = metricsOf(g.outline);
        g.present = true;
    }
    gluDeleteTess(tess);
    platform::closeGlyphFace(face);
}

OutlineFont::OutlineFont(float extrusion, const char* faceName)
    : OutlineFont(extrusion, FontShapes(faceName)) {}

OutlineFont::OutlineFont(float extrusion, const FontShapes& shapes) : extrusionDepth(extrusion) {
    if (!reserveLists(shapes)) return;
    for (int code = 0; code < static_cast<int>(shapes.glyphs.size()); ++code) {
        const FontShapes::Glyph& g = shapes.glyphs[code];
        if (g.present)
            recordGlyph(listBase + code, faceListBase + code, g.outline, g.triangles, extrusion);
    }
}

OutlineFont::OutlineFont(float extrusion, std::unique_ptr<FontShapes> shapes)
    : extrusionDepth(extrusion) {
    if (shapes && reserveLists(*shapes)) unrecorded = std::move(shapes);
}

// Reserves the lists and takes the glyphs' metrics. False where nothing is left to record from
// the shapes: no names could be reserved, or the platform built the lists itself.
bool OutlineFont::reserveLists(const FontShapes& shapes) {
    glyphMetrics = new GlyphMetrics[LIST_COUNT];
    listBase = glGenLists(LIST_COUNT);
    if (listBase == 0) return false;
    // Where the platform builds the lists itself the shapes are not needed.
    platform::GlyphListMetrics built[BUILT_GLYPHS];
    if (platform::buildGlyphLists(shapes.faceName.c_str(), extrusionDepth, listBase, BUILT_GLYPHS,
                                  built)) {
        for (int code = 0; code < BUILT_GLYPHS; ++code) {
            const platform::GlyphListMetrics& b = built[code];
            glyphMetrics[code] = {b.blackBoxX, b.blackBoxY, b.originX,
                                  b.originY,   b.cellIncX,  b.cellIncY};
        }
        return false;
    }
    faceListBase = glGenLists(BUILT_GLYPHS);
    if (faceListBase == 0) return false;
    builtIn = shapes.builtIn;
    for (int code = 0; code < static_cast<int>(shapes.glyphs.size()); ++code)
        if (shapes.glyphs[code].present) glyphMetrics[code] = shapes.glyphs[code].metrics;
    return true;
}

bool OutlineFont::recordLists(int count) {
    if (!unrecorded) return false;
    const std::vector<FontShapes::Glyph>& glyphs = unrecorded->glyphs;
    const int codes = static_cast<int>(glyphs.size());
    for (int recorded = 0; recorded < count && nextCode < codes; ++nextCode) {
        const FontShapes::Glyph& g = glyphs[nextCode];
        if (!g.present) continue;
        recordGlyph(listBase + nextCode, faceListBase + nextCode, g.outline, g.triangles,
                    extrusionDepth);
        ++recorded;
    }
    if (nextCode < codes) return true;
    unrecorded.reset();
    return false;
}

OutlineFont::~OutlineFont() {
    delete[] glyphMetrics;
}

void OutlineFont::print(const char* text) {
    recordLists(BUILT_GLYPHS); // all that are still missing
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
