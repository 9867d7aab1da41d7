/*
 * Copies the back buffer into a texture before a swap and draws it back afterwards as one quad.
 * capture sizes the texture and records the area taken; restore relies on both, so it draws
 * nothing until an area has been captured.
 */
#include "app/frame_keeper.h"

#include <GL/gl.h>

namespace {

// Doubles from 1: 640 gives 1024, 512 stays 512. n must not exceed 2^30, the largest power of two
// an int holds.
int powerOfTwoAtLeast(int n) {
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

} // namespace

void FrameKeeper::capture(int w, int h) {
    // An empty area counts as no capture, so restore cannot bring back an older image.
    if (w <= 0 || h <= 0) {
        width = height = 0;
        return;
    }
    glPushAttrib(GL_TEXTURE_BIT);
    if (texture == 0) glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (powerOfTwoAtLeast(w) > textureWidth || powerOfTwoAtLeast(h) > textureHeight) {
        textureWidth = powerOfTwoAtLeast(w);
        textureHeight = powerOfTwoAtLeast(h);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, textureWidth, textureHeight, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, nullptr);
        // The texture has no mipmaps, so the default minifying filter would leave it incomplete
        // and unusable.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    }
    // The read buffer belongs to this attribute group, not to the texture group pushed above.
    glPushAttrib(GL_PIXEL_MODE_BIT);
    glReadBuffer(GL_BACK);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
    glPopAttrib();
    glPopAttrib();
    width = w;
    height = h;
}

void FrameKeeper::restore() {
    if (texture == 0 || width <= 0 || height <= 0) return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // The attribute stack does not hold matrices, so each of the three is pushed by hand.
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
    glDisable(GL_TEXTURE_1D);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDrawBuffer(GL_BACK);

    // The image fills only part of the texture: 640 x 480 in 1024 x 512 gives s = 0.625 and t =
    // 0.9375.
    float s = static_cast<float>(width) / textureWidth;
    float t = static_cast<float>(height) / textureHeight;
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(s, 0);
    glVertex2f(1, -1);
    glTexCoord2f(s, t);
    glVertex2f(1, 1);
    glTexCoord2f(0, t);
    glVertex2f(-1, 1);
    glEnd();

    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

// Deletes nothing in OpenGL; the zeroed name and sizes make the next capture create and allocate a
// new texture.
void FrameKeeper::reset() {
    *this = FrameKeeper{};
}
