/*
 * Keeps its own copy of a block of pixels, hands it to a new texture object and draws that object.
 * The constructor sets the fields, the copy and the name before it calls upload, which reads all
 * of them. Drawing goes through bind and needs only the name, not the copy; once release has run
 * the name is 0, so bind selects OpenGL's default texture.
 */
#include "gfx/texture.h"

#include <GL/gl.h>
#include <cstring>

Texture::Texture(int w, int h, int bpp, const std::uint8_t* source) {
    width = w;
    height = h;
    bytesPerPixel = bpp;
    // A negative factor counts as 0, so it cannot wrap to a huge unsigned size.
    std::size_t size = std::size_t(w > 0 ? w : 0) * (h > 0 ? h : 0) * (bpp > 0 ? bpp : 0);
    pixels = new std::uint8_t[size > 0 ? size : 1];
    if (source && size > 0) std::memcpy(pixels, source, size);
    GLuint name = 0;
    glGenTextures(1, &name);
    textureName = name;
    upload();
}

Texture::~Texture() {
    release();
}

void Texture::upload() {
    glBindTexture(GL_TEXTURE_2D, textureName);
    if (bytesPerPixel == 4)
        glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    else if (bytesPerPixel == 3)
        glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void Texture::bind() {
    glBindTexture(GL_TEXTURE_2D, textureName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

void Texture::drawFullScreen() {
    bind();
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // With both matrices identity, corners at -1 and 1 are the edges of the viewport.
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The first row uploaded lies at t = 0, so the bottom corners take t = 1.
    glTexCoord2i(0, 1);
    glVertex3i(-1, -1, -1);
    glTexCoord2i(1, 1);
    glVertex3i(1, -1, -1);
    glTexCoord2i(1, 0);
    glVertex3i(1, 1, -1);
    glTexCoord2i(0, 0);
    glVertex3i(-1, 1, -1);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void Texture::release() {
    delete[] pixels;
    pixels = nullptr;
    width = 0;
    height = 0;
    bytesPerPixel = 0;
    textureName = 0;
}
