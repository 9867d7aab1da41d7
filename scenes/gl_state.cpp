#include "scenes/gl_state.h"

#include <GL/gl.h>

namespace {

bool shortcuts = true;

} // namespace

void initGlState() {
    glShadeModel(GL_SMOOTH);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_NORMALIZE);
    glEnable(GL_AUTO_NORMAL);
}

void fadeScreen(float alpha, unsigned clearMask) {
    glClear(clearMask);
    if (alpha >= 1.0f) {
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    // With an alpha of 0 the blend gives destination x 1 + 0 x 0: every pixel stays as it
    // was on any driver, so the quad is left out. Any other alpha is drawn, even one that
    // rounds to no change in 8 bits on some drivers: whether it does depends on how the
    // driver rounds (or dithers) its blend.
    if (shortcuts && alpha == 0.0f) {
        glColor4f(0.0f, 0.0f, 0.0f, alpha);
    } else {
        glBegin(GL_QUADS);
        glColor4f(0.0f, 0.0f, 0.0f, alpha);
        glVertex3f(-1.0f, -1.0f, 0.0f);
        glVertex3f(1.0f, -1.0f, 0.0f);
        glVertex3f(1.0f, 1.0f, 0.0f);
        glVertex3f(-1.0f, 1.0f, 0.0f);
        glEnd();
    }
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}

void setDrawingShortcuts(bool enabled) {
    shortcuts = enabled;
}

bool drawingShortcuts() {
    return shortcuts;
}
