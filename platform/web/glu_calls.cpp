// The GLU calls of the show on the web: the perspective projection, and a tessellator for the
// glyphs of the 3-D font. The web build has no GLU; its tessellator knows the filled areas
// that GLU's tessellator gave on the build machine for each glyph of the embedded table
// (glyph_table.h) and replays them: a polygon whose contours are those of a glyph gets the
// same combine and vertex callbacks, in the same order, as it got from GLU. A polygon it has
// no triangles for is reported through the error callback, and gives no triangles.
#include "platform/web/glyph_table.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>
#include <vector>

struct GLUtesselator {
    void* polygonData = nullptr;
    std::vector<float> coords;   // x, y of each vertex given
    std::vector<void*> vertices; // its data pointer
    std::vector<int> contourEnds;
    void(GLAPIENTRY* vertexData)(void*, void*) = nullptr;
    void(GLAPIENTRY* combineData)(GLdouble[3], void* [4], GLfloat[4], void**, void*) = nullptr;
    void(GLAPIENTRY* errorData)(GLenum, void*) = nullptr;
    void(GLAPIENTRY* beginData)(GLenum, void*) = nullptr;
    void(GLAPIENTRY* endData)(void*) = nullptr;
};

namespace {

struct GlyphSpan {
    int points = 0, contours = 0, combined = 0, corners = 0;
    int firstPoint = 0, firstContour = 0, firstCombined = 0, firstCorner = 0;
    bool present = false, failed = false;
};

// Every glyph's corner indices, decoded, one glyph after the other.
std::vector<unsigned short> corners;

// Where each code's data starts in the table's arrays (and in `corners`).
const std::vector<GlyphSpan>& spans() {
    static std::vector<GlyphSpan> table = [] {
        std::vector<GlyphSpan> out(GLYPH_TABLE_CODES);
        GlyphSpan at;
        std::size_t encoded = 0;
        for (int code = 0; code < GLYPH_TABLE_CODES; ++code) {
            const int* e = &glyphTableEntries[code * GLYPH_TABLE_FIELDS];
            GlyphSpan& s = out[code];
            s.present = e[0] != 0;
            s.failed = e[1] != 0;
            s.points = e[2];
            s.contours = e[3];
            s.combined = e[4];
            s.corners = e[5];
            s.firstPoint = at.firstPoint;
            s.firstContour = at.firstContour;
            s.firstCombined = at.firstCombined;
            s.firstCorner = at.firstCorner;
            at.firstPoint += s.points;
            at.firstContour += s.contours;
            at.firstCombined += s.combined;
            at.firstCorner += s.corners;
            int previous = 0;
            for (int i = 0; i < s.corners; ++i) {
                const int byte = glyphTableCorners[encoded++];
                if (byte == -128) {
                    const int low = static_cast<unsigned char>(glyphTableCorners[encoded++]);
                    const int high = static_cast<unsigned char>(glyphTableCorners[encoded++]);
                    previous = low | high << 8;
                } else {
                    previous += byte;
                }
                corners.push_back(static_cast<unsigned short>(previous));
            }
        }
        return out;
    }();
    return table;
}

bool sameContours(const GLUtesselator& t, const GlyphSpan& s) {
    if (!s.present || s.points * 2 != static_cast<int>(t.coords.size()) ||
        s.contours != static_cast<int>(t.contourEnds.size()))
        return false;
    for (int i = 0; i < s.contours; ++i)
        if (glyphTableContourEnds[s.firstContour + i] != t.contourEnds[i]) return false;
    const short* p = &glyphTablePoints[s.firstPoint * 2];
    for (int i = 0; i < s.points * 2; ++i)
        if (p[i] / GLYPH_TABLE_UNITS != t.coords[i]) return false;
    return true;
}

void fail(GLUtesselator* t) {
    if (t->errorData) t->errorData(GLU_TESS_NEED_COMBINE_CALLBACK, t->polygonData);
}

} // namespace

extern "C" {

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    const GLdouble radians = fovy / 2.0 * M_PI / 180.0;
    const GLdouble deltaZ = zFar - zNear;
    const GLdouble sine = std::sin(radians);
    if (deltaZ == 0.0 || sine == 0.0 || aspect == 0.0) return;
    const GLdouble cotangent = std::cos(radians) / sine;
    GLdouble m[16] = {};
    m[0] = cotangent / aspect;
    m[5] = cotangent;
    m[10] = -(zFar + zNear) / deltaZ;
    m[11] = -1.0;
    m[14] = -2.0 * zNear * zFar / deltaZ;
    glMultMatrixd(m);
}

GLUtesselator* gluNewTess() {
    return new GLUtesselator;
}
void gluDeleteTess(GLUtesselator* tess) {
    delete tess;
}

// The winding rule and the normal are those the table was made with.
void gluTessProperty(GLUtesselator*, GLenum, GLdouble) {}
void gluTessNormal(GLUtesselator*, GLdouble, GLdouble, GLdouble) {}

void gluTessCallback(GLUtesselator* tess, GLenum which, _GLUfuncptr callback) {
    switch (which) {
    case GLU_TESS_VERTEX_DATA:
        tess->vertexData = reinterpret_cast<void(GLAPIENTRY*)(void*, void*)>(callback);
        break;
    case GLU_TESS_COMBINE_DATA:
        tess->combineData =
            reinterpret_cast<void(GLAPIENTRY*)(GLdouble[3], void* [4], GLfloat[4], void**, void*)>(
                callback);
        break;
    case GLU_TESS_ERROR_DATA:
        tess->errorData = reinterpret_cast<void(GLAPIENTRY*)(GLenum, void*)>(callback);
        break;
    case GLU_TESS_BEGIN_DATA:
        tess->beginData = reinterpret_cast<void(GLAPIENTRY*)(GLenum, void*)>(callback);
        break;
    case GLU_TESS_END_DATA:
        tess->endData = reinterpret_cast<void(GLAPIENTRY*)(void*)>(callback);
        break;
    default:
        break; // the edge flag: the replayed triangles are plain ones anyway
    }
}

void gluTessBeginPolygon(GLUtesselator* tess, GLvoid* data) {
    tess->polygonData = data;
    tess->coords.clear();
    tess->vertices.clear();
    tess->contourEnds.clear();
}

void gluTessBeginContour(GLUtesselator*) {}

void gluTessVertex(GLUtesselator* tess, GLdouble* location, GLvoid* data) {
    tess->coords.push_back(static_cast<float>(location[0]));
    tess->coords.push_back(static_cast<float>(location[1]));
    tess->vertices.push_back(data);
}

void gluTessEndContour(GLUtesselator* tess) {
    tess->contourEnds.push_back(static_cast<int>(tess->vertices.size()));
}

void gluTessEndPolygon(GLUtesselator* tess) {
    const GlyphSpan* glyph = nullptr;
    for (const GlyphSpan& s : spans())
        if (sameContours(*tess, s)) {
            glyph = &s;
            break;
        }
    if (!glyph || glyph->failed) {
        fail(tess);
        return;
    }
    std::vector<void*> data = tess->vertices;
    for (int i = 0; i < glyph->combined; ++i) {
        const float* c = &glyphTableCombined[(glyph->firstCombined + i) * 2];
        GLdouble coords[3] = {c[0], c[1], 0.0};
        void* neighbours[4] = {};
        GLfloat weights[4] = {};
        void* made = nullptr;
        if (tess->combineData)
            tess->combineData(coords, neighbours, weights, &made, tess->polygonData);
        if (!made) {
            fail(tess);
            return;
        }
        data.push_back(made);
    }
    if (glyph->corners == 0) return;
    if (tess->beginData) tess->beginData(GL_TRIANGLES, tess->polygonData);
    for (int i = 0; i < glyph->corners; ++i) {
        const unsigned index = corners[glyph->firstCorner + i];
        if (index >= data.size()) continue;
        if (tess->vertexData) tess->vertexData(data[index], tess->polygonData);
    }
    if (tess->endData) tess->endData(tess->polygonData);
}

} // extern "C"
