// Builds a framebuffer from a colour and a depth renderbuffer and switches drawing between it and
// the window. create() has to succeed first, because it stores the size that bind() gives to the
// viewport. It leaves the window's framebuffer bound, so drawing moves off screen only between
// bind() and unbind().
#define GL_GLEXT_PROTOTYPES 1
#include "tools/capture/offscreen_target.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Framebuffer objects are core from OpenGL 3.0 and ARB_framebuffer_object before.
bool haveFramebufferObjects() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    int major = 0;
    // Reading stops at the first character that is not a digit, so a version text starting with
    // 4.6 gives 4. Below 3, the extension list decides.
    if (version && std::sscanf(version, "%d", &major) == 1 && major >= 3) return true;
    return extensions && std::strstr(extensions, "GL_ARB_framebuffer_object") != nullptr;
}

} // namespace

// The names stay 0 if create() never ran or stopped at its early checks, and then no GL call is
// made. If it failed later, the objects it generated are released here.
OffscreenTarget::~OffscreenTarget() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (colour) glDeleteRenderbuffers(1, &colour);
    if (depth) glDeleteRenderbuffers(1, &depth);
}

bool OffscreenTarget::create(int width, int height, std::string* why) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (!haveFramebufferObjects()) {
        *why = "this OpenGL has no framebuffer objects, so it cannot draw at " + size;
        return false;
    }
    GLint largest = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // Both limits apply: with renderbuffers up to 16384 and viewports up to 8192, the most that
    // can be drawn is 8192.
    if (width > largest || height > largest || width > viewport[0] || height > viewport[1]) {
        *why = "this OpenGL draws at most " + std::to_string(std::min(largest, viewport[0])) + "x" +
               std::to_string(std::min(largest, viewport[1])) + ", not " + size;
        return false;
    }
    // Older errors are cleared so that the one read after the setup belongs to these buffers.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Renderbuffer storage returns nothing, so running out of memory shows up only here.
    const GLenum error = glGetError();
    if (status != GL_FRAMEBUFFER_COMPLETE || error != GL_NO_ERROR) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        *why = error == GL_OUT_OF_MEMORY ? "not enough memory to draw at " + size
                                         : "this OpenGL cannot draw at " + size;
        return false;
    }
    w = width;
    h = height;
    // The show never clears: it starts from the black that the window starts with.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The pushed attributes include the clear colour, so the show gets its own value back
    // afterwards.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPopAttrib();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

void OffscreenTarget::bind() {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The viewport belongs to the context and not to the framebuffer, so it has to be set on each
    // switch.
    glViewport(0, 0, w, h);
}

void OffscreenTarget::unbind(int windowWidth, int windowHeight) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
}
