#include "tests/gl/support/gl_fixture.h"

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
    std::vector<std::uint8_t> raw(640 * 480 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 640, 480, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
    image.rgb.resize(raw.size());
    for (int y = 0; y < 480; ++y)
        std::copy(raw.begin() + (479 - y) * 640 * 3, raw.begin() + (480 - y) * 640 * 3,
                  image.rgb.begin() + y * 640 * 3);
    return image;
}

int runCapture(const std::string& arguments) {
    std::string command = std::string(INVITE_BINARY_DIR) + "/invite-capture " + arguments;
    int status = std::system(command.c_str());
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
    for (GLenum e = glGetError(); e != GL_NO_ERROR && errors.size() < 16; e = glGetError())
        errors.push_back(e);
    return errors;
}
