#include "scenes/mesh_scenes.h"

#include "gfx/angles.h"
#include "scenes/frame_clock.h"
#include "scenes/gl_state.h"
#include "scenes/show_assets.h"
#include "scenes/show_state.h"
#include "scenes/sphere_mapping.h"

#include <GL/gl.h>
#include <cmath>

namespace {

// The surfaces' angle steps per pass, in degrees per unit of timeStep: the second and third
// turn 1.5 and 2.5 times as fast as the first.
const float SURFACE_RATE[3] = {0.1f, 0.15f, 0.25f};

// The backdrop and the knot trio blend with factors that read the destination alpha. The
// show's framebuffer has no alpha bits, so that alpha reads as 1: the backdrop adds its
// picture and the knot trio's fragments replace the image, weighted by their own alpha.
// Where a platform's framebuffer does have alpha bits, the factor that an alpha of 1 gives
// keeps that look.
GLenum asWithDestinationAlphaOne(GLenum factor) {
    GLint alphaBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    if (alphaBits == 0) return factor;
    if (factor == GL_DST_ALPHA) return GL_ONE;
    if (factor == GL_ONE_MINUS_DST_ALPHA) return GL_ZERO;
    return factor;
}

// Advances the three surfaces' angles (the second by `secondSign` times its rate) and draws
// them, twice: six surfaces per frame.
void drawSurfacesTwice(float secondSign) {
    const float step = frameClock.timeStep;
    for (int pass = 0; pass < 2; ++pass) {
        surfaces[0].angle += SURFACE_RATE[0] * step;
        surfaces[1].angle += secondSign * SURFACE_RATE[1] * step;
        surfaces[2].angle += SURFACE_RATE[2] * step;
        for (EnneperMesh& surface : surfaces)
            surface.draw();
    }
}

// The trios' shared set-up: texture coordinates from the surfaces' own x and y (OpenGL's
// default object planes; the picture repeats once per unit), textures[2], in `envMode`.
void drawEnneperTrioIn(GLfloat envMode, float secondSign) {
    fadeScreen(0.1f, GL_DEPTH_BUFFER_BIT);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
    textures[2]->bind();
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    drawSurfacesTwice(secondSign);
}

// The knot trio's three copies of knots[0]. Its blend takes nothing of the image under a
// fragment (the destination factor, 1 - destination alpha, is 0), so each pixel ends as the
// last fragment drawn there left it. Drawing every triangle in the opposite order and keeping
// only the first fragment at each pixel (every fragment at depth 0 against a buffer cleared
// to 1, GL_LESS) leaves the same pixels, and shades each pixel once instead of once per
// layer. The matrices are built by the same steps as in the forward order. Leaves the depth
// state as the trio had it: test off, GL_LEQUAL, range 0 to 1.
void drawKnotCopiesLastFirst() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthRange(0.0, 0.0);
    glPushMatrix();
    glRotatef(2.0f * meshAngle, 1.0f, 1.0f, 1.0f);
    glPushMatrix();
    glRotatef(meshAngle, 0.2f, 0.4f, 0.3f);
    knots[0].drawReversed();
    glPopMatrix();
    knots[0].drawReversed();
    glPopMatrix();
    knots[0].drawReversed();
    glDepthRange(0.0, 1.0);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DEPTH_TEST);
}

} // namespace

void drawEnneperTrio() {
    drawEnneperTrioIn(GL_MODULATE, 1.0f);
}

// The environment colour stays OpenGL's (0, 0, 0, 0): a fragment is 0.033 x (1 - texel).
void drawEnneperTrioBlended() {
    drawEnneperTrioIn(GL_BLEND, -1.0f);
}

void drawRotatingBackdrop() {
    fadeScreen(0.2f, GL_DEPTH_BUFFER_BIT);
    glBlendFunc(GL_SRC_ALPHA, asWithDestinationAlphaOne(GL_DST_ALPHA)); // the picture is added
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glRotatef(backdropAngle, 0.3f, 0.4f, 1.0f);
    glTranslatef(0.0f, static_cast<float>(std::sin(backdropAngle * DEGREES_TO_RADIANS)), 0.0f);
    glMatrixMode(GL_MODELVIEW);
    // No environment mode of its own: the words after it leave GL_REPLACE for the next frame.
    textures[2]->drawFullScreen();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    backdropAngle += 3.0f * frameClock.timeStep;
}

void drawKnotTrio() {
    useSphereMapping();
    fadeScreen(0.0005f, GL_DEPTH_BUFFER_BIT); // the earlier images fade very slowly: long trails
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -2.0f);
    glRotatef(meshAngle, 1.0f, 1.0f, 1.0f);
    // Fragments replace the image, weighted by their alpha.
    glBlendFunc(GL_SRC_ALPHA, asWithDestinationAlphaOne(GL_ONE_MINUS_DST_ALPHA));
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.5f, 0.5f, 0.5f);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // The rotations accumulate from copy to copy.
    if (drawingShortcuts() && knots[0].reversedList != 0) {
        drawKnotCopiesLastFirst();
    } else {
        knots[0].draw();
        glRotatef(2.0f * meshAngle, 1.0f, 1.0f, 1.0f);
        knots[0].draw();
        glRotatef(meshAngle, 0.2f, 0.4f, 0.3f);
        knots[0].draw();
    }
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void drawTexturedKnot() {
    useSphereMapping();
    fadeScreen(1.0f, GL_DEPTH_BUFFER_BIT); // a full clear: no trails in this window
    glPushMatrix();                        // model-view: every routine ends with it selected
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -2.0f);
    glRotatef(meshAngle, 1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glRotatef(0.1f * backdropAngle, 0.0f, 0.0f, 1.0f);
    glScalef(5.0f, 5.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    textures[1]->bind();
    knots[2].draw();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    backdropAngle += frameClock.timeStep;
}

void drawKnotQuartet() {
    // No fade of its own: the additive routine after it darkens the frame. Its depth test
    // runs against the buffer that routine cleared in the previous frame.
    useSphereMapping();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -2.0f);
    glRotatef(meshAngle, 1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    knots[1].draw();
    glPushMatrix();
    glRotatef(2.0f * meshAngle, 1.0f, 1.0f, 1.0f);
    knots[1].draw();
    glPopMatrix();
    glPushMatrix();
    glRotatef(meshAngle, 0.2f, 0.4f, 0.3f);
    knots[1].draw();
    glPopMatrix();
    glPushMatrix();
    glScalef(2.0f, 2.0f, 2.0f);
    glRotatef(meshAngle, 0.1f, 0.3f, 0.5f);
    knots[1].draw();
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void drawAdditiveKnots() {
    // The quartet goes to the rasteriser while the rest of the frame is prepared.
    if (drawingShortcuts()) glFlush();
    fadeScreen(0.2f, GL_DEPTH_BUFFER_BIT); // also darkens the quartet just drawn
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_GEN_S); // the knots' own (u, v) coordinates
    glDisable(GL_TEXTURE_GEN_T);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -3.0f);
    glRotatef(meshAngle, 1.0f, 1.0f, 1.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    textures[0]->bind();
    glPushMatrix();
    glRotatef(2.0f * meshAngle, 1.0f, 0.0f, 1.0f);
    knots[0].draw();
    glPopMatrix();
    textures[1]->bind();
    glPushMatrix();
    glRotatef(meshAngle, 0.2f, 0.4f, 0.0f);
    knots[1].draw();
    glPopMatrix();
    textures[2]->bind();
    glPushMatrix();
    glRotatef(meshAngle, 1.0f, 1.0f, 0.5f);
    knots[2].draw();
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // Drawn without texture generation: the whole surface takes the one texel at the
    // texture coordinate that knots[2]'s list left current.
    surfaces[0].angle += SURFACE_RATE[0] * frameClock.timeStep;
    surfaces[0].draw();
    meshAngle += 0.1f * frameClock.timeStep;
}

void drawEnneperFinale() {
    fadeScreen(0.1f, GL_DEPTH_BUFFER_BIT);
    useSphereMapping();
    textures[2]->bind();
    drawSurfacesTwice(1.0f);
}
