// The image of the frame before survives the swap: a darkening frame drawn over it still
// shows it, also where the driver wipes the back buffer on a swap.
#include "tests/gl/support/gl_fixture.h"

#include "app/frame_keeper.h"
#include "app/gl_window.h"
#include "scenes/gl_state.h"

#include <GL/gl.h>
#include <cstring>

namespace {

class TrailTest : public GlTest {};

// A white square on black, in window pixels [x0, x1) x [y0, y1) from the top left.
void drawSquare(int x0, int y0, int x1, int y1) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, 480 - y1, x1 - x0, y1 - y0);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
}

TEST_F(TrailTest, ADarkenedFrameStillShowsTheLastOne) {
    initGlState();
    drawSquare(100, 100, 200, 200);
    mainWindow->swapBuffers();
    fadeScreen(0.1f, GL_DEPTH_BUFFER_BIT);
    RgbImage frame = readBackBuffer();
    EXPECT_NEAR(frame.meanBrightness(110, 110, 190, 190), 229.5, 1.5);
    EXPECT_EQ(frame.meanBrightness(300, 300, 400, 400), 0.0);
    mainWindow->swapBuffers();
    fadeScreen(0.1f, GL_DEPTH_BUFFER_BIT);
    EXPECT_NEAR(readBackBuffer().meanBrightness(110, 110, 190, 190), 206.6, 2.0);
}

TEST_F(TrailTest, KeptPixelForPixelWhenTheBackBufferIsWiped) {
    // A picture with detail in every pixel, so an off-by-one shift would show.
    initGlState();
    std::vector<std::uint8_t> pattern(640 * 480 * 3);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            std::uint8_t* p = &pattern[(y * 640 + x) * 3];
            p[0] = static_cast<std::uint8_t>(x * 7 + y);
            p[1] = static_cast<std::uint8_t>(y * 3);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 5);
        }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRasterPos2f(-1, -1);
    glDrawPixels(640, 480, GL_RGB, GL_UNSIGNED_BYTE, pattern.data());
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    RgbImage before = readBackBuffer();

    // State that the restore must leave alone.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    GLuint someTexture = 0;
    glGenTextures(1, &someTexture);
    glBindTexture(GL_TEXTURE_2D, someTexture);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    glMatrixMode(GL_PROJECTION);

    FrameKeeper keeper;
    keeper.capture(640, 480);
    mainWindow->makeCurrent();
    glClearColor(0.5f, 0.0f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT); // the wipe of a driver that discards the back buffer
    glClearColor(0, 0, 0, 1);
    keeper.restore();
    RgbImage after = readBackBuffer();
    EXPECT_TRUE(before.rgb == after.rgb);

    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(someTexture));
    EXPECT_EQ(currentMatrixMode(), GL_PROJECTION);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
    EXPECT_EQ(stackDepth(GL_MODELVIEW_STACK_DEPTH), 1);
    EXPECT_EQ(stackDepth(GL_PROJECTION_STACK_DEPTH), 1);
    EXPECT_EQ(stackDepth(GL_TEXTURE_STACK_DEPTH), 1);
    EXPECT_TRUE(takeGlErrors().empty());

    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    keeper.reset();
}

} // namespace
