/*
 * Opens one window when the first suite starts and keeps it for the suites that follow, so a test
 * begins with that window's context current and its pending GL errors discarded. Without a display
 * the suite set-up does nothing and the tests skip. The helpers read pixels or state from
 * whichever context is current.
 */
#include "tests/gl/support/gl_fixture.h"
#include "gfx/read_back.h"

#include "app/gl_window.h"
#include "scenes/gl_state.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

void GlTest::SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    if (!mainWindow) {
        mainWindow = new GlWindow("Tremavolk Invite test", 0, 0, 640, 480, 32, false);
        if (!mainWindow->created()) {
            delete mainWindow;
            // A null pointer lets the next suite try again and makes SetUp fail its assertion.
            mainWindow = nullptr;
            return;
        }
        initGlState();
    }
}

void GlTest::TearDownTestSuite() {}

void GlTest::SetUp() {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_NE(mainWindow, nullptr) << "the window could not be created";
    mainWindow->makeCurrent();
    takeGlErrors();
}

RgbImage readBackBuffer() {
    RgbImage image;
    image.width = 640;
    image.height = 480;
    std::vector<std::uint8_t> rgba;
    readBackRgba(640, 480, GL_BACK, &rgba);
    image.rgb = rgbTopDown(rgba, 640, 480);
    return image;
}

int runCapture(const std::string& arguments) {
    std::string command = std::string(INVITE_BINARY_DIR) + "/invite-capture " + arguments;
    int status = std::system(command.c_str());
    // WEXITSTATUS has a meaning only after a normal exit; other endings give -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int stackDepth(unsigned which) {
    GLint depth = 0;
    glGetIntegerv(which, &depth);
    return depth;
}

int currentMatrixMode() {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    return mode;
}

std::vector<unsigned> takeGlErrors() {
    std::vector<unsigned> errors;
    // The limit of 16 ends the loop even if glGetError keeps reporting an error.
    for (GLenum e = glGetError(); e != GL_NO_ERROR && errors.size() < 16; e = glGetError())
        errors.push_back(e);
    return errors;
}
