#include "tests/web/gl_cases.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>
#include <vector>

namespace {

const float PI = 3.14159265f;

// 32 x 32 pictures: RGBA with a soft round spot and stripes, RGB with a checker and a ramp.
std::vector<unsigned char> spotPicture() {
    std::vector<unsigned char> p(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            unsigned char* q = &p[(y * 32 + x) * 4];
            const float dx = x - 15.5f, dy = y - 15.5f;
            const float d = std::sqrt(dx * dx + dy * dy) / 16.0f;
            q[0] = static_cast<unsigned char>(255 * (x / 31.0f));
            q[1] = static_cast<unsigned char>((y / 4) % 2 ? 230 : 40);
            q[2] = static_cast<unsigned char>(255 * (1.0f - y / 31.0f));
            q[3] = static_cast<unsigned char>(d >= 1.0f ? 0 : 255 * (1.0f - d));
        }
    return p;
}

std::vector<unsigned char> checkerPicture() {
    std::vector<unsigned char> p(32 * 32 * 3);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            unsigned char* q = &p[(y * 32 + x) * 3];
            const bool dark = ((x / 8) + (y / 8)) % 2 != 0;
            q[0] = dark ? 30 : 220;
            q[1] = static_cast<unsigned char>(8 * x);
            q[2] = static_cast<unsigned char>(dark ? 8 * y : 250 - 4 * y);
        }
    return p;
}

GLuint textures[2];

void makeTextures() {
    static bool made = false;
    if (made) return;
    made = true;
    glGenTextures(2, textures);
    const std::vector<unsigned char> spot = spotPicture(), checker = checkerPicture();
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, spot.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, 32, 32, 0, GL_RGB, GL_UNSIGNED_BYTE, checker.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void perspective() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 640.0 / 480.0, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// A sphere of radius 1 as triangles with its normals; smooth for sphere maps and light.
void sphere(int slices, int stacks) {
    auto vertex = [](float theta, float phi) {
        const float x = std::cos(theta) * std::sin(phi), y = std::cos(phi),
                    z = std::sin(theta) * std::sin(phi);
        glNormal3f(x, y, z);
        glVertex3f(x, y, z);
    };
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const float p0 = PI * i / stacks, p1 = PI * (i + 1) / stacks;
            const float t0 = 2 * PI * j / slices, t1 = 2 * PI * (j + 1) / slices;
            vertex(t0, p0);
            vertex(t0, p1);
            vertex(t1, p1);
            vertex(t0, p0);
            vertex(t1, p1);
            vertex(t1, p0);
        }
    glEnd();
}

// A flat grid in z = 0 from -1 to 1 with per-vertex colours, as quads.
void grid(int n) {
    glBegin(GL_QUADS);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float x0 = -1 + 2.0f * i / n, x1 = -1 + 2.0f * (i + 1) / n;
            const float y0 = -1 + 2.0f * j / n, y1 = -1 + 2.0f * (j + 1) / n;
            glColor4f(0.5f + 0.5f * x0, 0.5f + 0.5f * y0, 0.8f, 1.0f);
            glVertex3f(x0, y0, 0);
            glVertex3f(x1, y0, 0);
            glColor4f(0.5f + 0.5f * x1, 0.5f + 0.5f * y1, 0.3f, 1.0f);
            glVertex3f(x1, y1, 0);
            glVertex3f(x0, y1, 0);
        }
    glEnd();
}

// Light 0 and the material as OpenGL defines them; scaled model-view with and without
// GL_NORMALIZE (without it the scaled normals light more or less).
void litSpheres() {
    perspective();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    glTranslatef(-1.2f, 0.0f, -5.0f);
    glRotatef(30.0f, 1.0f, 1.0f, 0.0f);
    glScalef(0.8f, 1.2f, 0.8f);
    sphere(24, 16);
    glDisable(GL_NORMALIZE);
    glLoadIdentity();
    glTranslatef(1.2f, 0.0f, -5.0f);
    glScalef(0.9f, 0.9f, 0.9f);
    sphere(24, 16);
}

// Sphere-mapped texture coordinates computed per vertex, RGBA texture replacing the colour,
// blended by its alpha; the texture matrix moves r only.
void sphereMap() {
    perspective();
    glEnable(GL_NORMALIZE);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -10.0f);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(-1.0f, 0.2f, -4.0f);
    glRotatef(40.0f, 0.3f, 1.0f, 0.2f);
    sphere(32, 20);
    glLoadIdentity();
    glTranslatef(1.1f, -0.3f, -4.5f);
    glScalef(1.0f, 0.6f, 1.0f);
    sphere(32, 20);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// Object-linear texture coordinates from the default planes (s = x, t = y), moved by the
// texture matrix, modulating per-vertex colours; RGB texture.
void objectLinear() {
    perspective();
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glRotatef(25.0f, 0.3f, 0.4f, 1.0f);
    glTranslatef(0.0f, 0.4f, 0.0f);
    glScalef(1.5f, 1.5f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(0.0f, 0.0f, -3.0f);
    glRotatef(-35.0f, 1.0f, 0.0f, 0.0f);
    grid(8);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// The texture environments side by side: modulate and replace of RGBA and RGB textures, and
// blend with the default environment colour, over a grey ground, blended by alpha.
void environments() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glColor4f(0.4f, 0.4f, 0.4f, 1.0f);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const GLenum modes[3] = {GL_MODULATE, GL_REPLACE, GL_BLEND};
    for (int t = 0; t < 2; ++t)
        for (int m = 0; m < 3; ++m) {
            glBindTexture(GL_TEXTURE_2D, textures[t]);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(modes[m]));
            const float x0 = -0.95f + 0.64f * m, y0 = t == 0 ? 0.05f : -0.9f;
            glBegin(GL_QUADS);
            glColor4f(0.9f, 0.6f, 0.3f, 0.7f);
            glTexCoord2f(0, 0);
            glVertex3f(x0, y0, 0);
            glTexCoord2f(1, 0);
            glVertex3f(x0 + 0.6f, y0, 0);
            glColor4f(0.2f, 0.7f, 1.0f, 0.9f);
            glTexCoord2f(1, 1);
            glVertex3f(x0 + 0.6f, y0 + 0.85f, 0);
            glTexCoord2f(0, 1);
            glVertex3f(x0, y0 + 0.85f, 0);
            glEnd();
        }
}

// Display lists as the font and the meshes use them: state calls inside a list (matrix
// stack, mirror, front-face winding), a list calling another, the colour of the caller where
// the list gives none, culling by winding, and the texture coordinate a list leaves current
// used by what follows.
void displayLists() {
    perspective();
    static GLuint lists = 0;
    if (lists == 0) {
        lists = glGenLists(2);
        glNewList(lists, GL_COMPILE);
        glBegin(GL_TRIANGLES);
        glNormal3f(0.0f, 0.0f, 1.0f);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glVertex3f(0.8f, 0.0f, 0.0f);
        glVertex3f(0.0f, 0.8f, 0.0f);
        glEnd();
        glEndList();
        glNewList(lists + 1, GL_COMPILE);
        glPushMatrix();
        glTranslatef(0.0f, 0.0f, -0.3f);
        glScalef(1.0f, 1.0f, -1.0f);
        glFrontFace(GL_CW);
        glCallList(lists);
        glFrontFace(GL_CCW);
        glPopMatrix();
        glCallList(lists);
        glBegin(GL_QUAD_STRIP);
        for (int i = 0; i <= 6; ++i) {
            const float a = 0.5f * PI * i / 6;
            glColor4f(0.2f + 0.1f * i, 0.9f - 0.1f * i, 0.5f, 1.0f);
            glTexCoord2f(0.1f * i, 0.9f - 0.1f * i);
            glNormal3f(std::cos(a), std::sin(a), 0.0f);
            glVertex3f(0.9f + 0.3f * std::cos(a), 0.3f * std::sin(a), 0.0f);
            glVertex3f(0.9f + 0.3f * std::cos(a), 0.3f * std::sin(a), -0.3f);
        }
        glEnd();
        glTranslatef(1.5f, 0.0f, 0.0f);
        glEndList();
    }
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glTranslatef(-2.2f, -0.4f, -4.0f);
    glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
    glColor4f(1.0f, 0.8f, 0.2f, 1.0f);
    glCallList(lists + 1); // leaves the matrix moved along +x
    glRotatef(150.0f, 0.0f, 1.0f, 0.0f);
    glColor4f(0.3f, 0.6f, 1.0f, 1.0f);
    glCallList(lists + 1);
    glDisable(GL_CULL_FACE);
    // What the last list left current: its last colour and texture coordinate.
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTranslatef(0.0f, 1.0f, -4.0f);
    glBegin(GL_TRIANGLES);
    glVertex3f(-0.5f, 0.0f, 0.0f);
    glVertex3f(0.5f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.6f, 0.0f);
    glEnd();
}

// Depth test and function, culling of back and front faces, triangle strips and fans,
// and additive blending as the surfaces draw.
void depthAndBlending() {
    perspective();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glTranslatef(0.0f, 0.0f, -4.0f);
    for (int k = 0; k < 3; ++k) {
        glPushMatrix();
        glRotatef(40.0f * k, 0.0f, 0.0f, 1.0f);
        glRotatef(50.0f, 1.0f, 0.0f, 0.0f);
        glBegin(GL_TRIANGLE_STRIP);
        glColor4f(k == 0 ? 1.0f : 0.2f, k == 1 ? 1.0f : 0.2f, k == 2 ? 1.0f : 0.2f, 1.0f);
        glVertex3f(-1.5f, -0.3f, 0.0f);
        glVertex3f(-1.5f, 0.3f, 0.0f);
        glVertex3f(1.5f, -0.3f, 0.2f);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glVertex3f(1.5f, 0.3f, 0.2f);
        glEnd();
        glPopMatrix();
    }
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glBegin(GL_TRIANGLE_FAN);
    glColor4f(0.9f, 0.9f, 0.1f, 1.0f);
    for (int i = 0; i < 8; ++i) {
        const float a = 2 * PI * i / 8;
        glVertex3f(-1.8f + 0.4f * std::cos(a), 1.0f + 0.4f * std::sin(a), 0.5f);
    }
    glEnd();
    glCullFace(GL_BACK);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (int i = 0; i < 4; ++i) {
        glBegin(GL_QUADS);
        glColor4f(0.2f, 0.1f * i, 0.3f, 0.5f);
        glVertex3f(0.6f + 0.2f * i, -1.3f, 0.0f);
        glVertex3f(1.6f + 0.2f * i, -1.3f, 0.0f);
        glVertex3f(1.6f + 0.2f * i, -0.3f, 0.0f);
        glVertex3f(0.6f + 0.2f * i, -0.3f, 0.0f);
        glEnd();
    }
}

struct GlCase {
    const char* name;
    void (*draw)();
};

const GlCase cases[] = {
    {"lit spheres", litSpheres},     {"sphere map", sphereMap},
    {"object linear", objectLinear}, {"environments", environments},
    {"display lists", displayLists}, {"depth and blending", depthAndBlending},
};

} // namespace

int glCaseCount() {
    return static_cast<int>(sizeof cases / sizeof cases[0]);
}

const char* glCaseName(int index) {
    return cases[index].name;
}

void drawGlCase(int index) {
    makeTextures();
    // From OpenGL's initial state, the frame cleared to a dark blue.
    const GLenum caps[] = {GL_LIGHTING,   GL_LIGHT0,        GL_NORMALIZE,
                           GL_TEXTURE_2D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T,
                           GL_BLEND,      GL_DEPTH_TEST,    GL_CULL_FACE};
    for (GLenum cap : caps)
        glDisable(cap);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDepthFunc(GL_LESS);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(0.0f, 0.0f);
    glBindTexture(GL_TEXTURE_2D, 0);
    glViewport(0, 0, 640, 480);
    for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
    glClearColor(0.05f, 0.05f, 0.2f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    cases[index].draw();
    glFinish();
}
