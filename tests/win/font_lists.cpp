// The 3-D font as Windows builds it: the program's window and context, the font made as the
// show makes it ("Arial Black", extrusion 0.11, lists from wglUseFontOutlinesA), then checks
// of what the lists draw and how they move the origin, read from the back buffer before any
// swap. Only the front faces are looked at: Wine builds the lists without extruding them.
//
// Prints one line per check ("ok: ..." or "FAIL: ...") and exits with the number of failures.
#include "app/gl_window.h"
#include "gfx/outline_font.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const int WIDTH = 640, HEIGHT = 480;
int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    if (!ok) ++failures;
}

// Pixels in window coordinates, one unit per pixel, origin at the bottom left; z from -10 to 10.
void pixelProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, WIDTH, 0, HEIGHT, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void clear() {
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

float modelViewX() {
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    return m[12];
}

// The back buffer, bottom row first, one byte a pixel: the red channel.
std::vector<unsigned char> readRed() {
    std::vector<unsigned char> red(std::size_t(WIDTH) * HEIGHT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RED, GL_UNSIGNED_BYTE, red.data());
    return red;
}

int litIn(const std::vector<unsigned char>& red, int x0, int y0, int x1, int y1) {
    int lit = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (red[std::size_t(y) * WIDTH + x] > 128) ++lit;
    return lit;
}

// Draws `text` at (x, y) pixels with an em of `size` pixels.
void drawAt(OutlineFont& font, const char* text, float x, float y, float size) {
    glLoadIdentity();
    glTranslatef(x, y, 0);
    glScalef(size, size, size);
    font.print(text);
}

} // namespace

int main() {
    mainWindow =
        new GlWindow("Tremavolk Invite! by plinto/Gruvant", 0, 0, WIDTH, HEIGHT, 32, false);
    if (!mainWindow->created()) {
        std::printf("FAIL: no window and context\n");
        return 1;
    }
    OutlineFont font(0.11f, "Arial Black");
    const GlyphMetrics* m = font.glyphMetrics;
    check(font.listBase != 0, "256 lists reserved");
    std::printf("advances in ems: A %.3f, i %.3f, W %.3f, space %.3f\n", m['A'].cellIncX,
                m['i'].cellIncX, m['W'].cellIncX, m[' '].cellIncX);
    check(m['A'].cellIncX > 0.3f && m['A'].cellIncX < 1.5f, "the advance of A is an em's part");
    check(m['i'].cellIncX < m['W'].cellIncX, "i is narrower than W");
    check(m[' '].cellIncX > 0.1f && m[' '].blackBoxY < 0.3f, "a space advances without ink");
    check(m[255].cellIncX == 0.0f, "code 255 has no metrics");
    check(m['A'].blackBoxY > 0.5f && m['A'].blackBoxY < 1.1f, "A is about a cap height tall");

    pixelProjection();
    clear();
    drawAt(font, "", 100, 100, 200);
    check(std::fabs(modelViewX() - 100.0f) < 1e-3f, "an empty string leaves the matrix alone");
    drawAt(font, "\xff", 100, 100, 200);
    check(std::fabs(modelViewX() - 100.0f) < 1e-3f, "code 255 does not advance");
    check(litIn(readRed(), 0, 0, WIDTH, HEIGHT) == 0, "code 255 and the empty string draw nothing");

    // The advance of a list, and two prints in a row.
    drawAt(font, "A", 0, 0, 200);
    check(std::fabs(modelViewX() - 200.0f * m['A'].cellIncX) < 0.01f,
          "print(\"A\") moves the origin by A's advance");
    glLoadIdentity();
    glScalef(200, 200, 200);
    font.print("A");
    font.print("V");
    check(std::fabs(modelViewX() - 200.0f * (m['A'].cellIncX + m['V'].cellIncX)) < 0.01f,
          "a second print starts where the first ended");

    // A big O: ink on its ring, none in its hole, none left of the origin or below the base.
    clear();
    drawAt(font, "O", 100, 100, 300);
    std::vector<unsigned char> red = readRed();
    const GlyphMetrics& o = m['O'];
    const int left = 100 + int(300 * o.originX), top = 100 + int(300 * o.originY);
    const int right = left + int(300 * o.blackBoxX), bottom = top - int(300 * o.blackBoxY);
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    std::printf("O's box in pixels: x %d to %d, y %d to %d\n", left, right, bottom, top);
    check(litIn(red, cx - 4, cy - 4, cx + 4, cy + 4) == 0, "the hole of O is empty");
    check(litIn(red, left + 4, cy - 4, left + 12, cy + 4) > 40, "the left side of O is filled");
    check(litIn(red, right - 12, cy - 4, right - 4, cy + 4) > 40, "the right side of O is filled");
    check(litIn(red, 0, 0, left - 3, HEIGHT) == 0 && litIn(red, 0, 0, WIDTH, bottom - 3) == 0,
          "nothing is drawn outside O's box");
    const int ink = litIn(red, 0, 0, WIDTH, HEIGHT);
    const double boxArea = double(right - left) * (top - bottom);
    std::printf("O covers %d pixels of its box's %.0f\n", ink, boxArea);
    check(ink > 0.25 * boxArea && ink < 0.85 * boxArea, "O is a filled ring");

    // print leaves the state it promises.
    check(!glIsEnabled(GL_CULL_FACE) && !glIsEnabled(GL_LIGHTING) && glIsEnabled(GL_LIGHT0) &&
              glIsEnabled(GL_TEXTURE_2D),
          "print leaves culling and lighting off, light 0 and texturing on");
    GLint base = 0;
    glGetIntegerv(GL_LIST_BASE, &base);
    check(GLuint(base) == font.listBase, "print leaves the list base set");
    check(glGetError() == GL_NO_ERROR, "no GL error");

    delete mainWindow;
    mainWindow = nullptr;
    std::printf("%d failures\n", failures);
    return failures;
}
