// The GLU calls of the show on the web: the perspective projection. The page has no
// tessellator: its font's letters come with their triangles (gfx/builtin_glyphs.h), so the
// font never tessellates here; gluNewTess makes none, as GLU answers when it cannot, and the
// other tessellator calls have no tessellator to work on.
#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>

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
    return nullptr;
}
void gluDeleteTess(GLUtesselator*) {}
void gluTessProperty(GLUtesselator*, GLenum, GLdouble) {}
void gluTessNormal(GLUtesselator*, GLdouble, GLdouble, GLdouble) {}
void gluTessCallback(GLUtesselator*, GLenum, _GLUfuncptr) {}
void gluTessBeginPolygon(GLUtesselator*, GLvoid*) {}
void gluTessBeginContour(GLUtesselator*) {}
void gluTessVertex(GLUtesselator*, GLdouble*, GLvoid*) {}
void gluTessEndContour(GLUtesselator*) {}
void gluTessEndPolygon(GLUtesselator*) {}

} // extern "C"
