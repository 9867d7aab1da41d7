// The fixed start state and fadeScreen: its clear, its darkening and the state it leaves.
#include "tests/gl/support/gl_fixture.h"

#include "scenes/gl_state.h"

#include <GL/gl.h>
#include <cmath>

namespace {

class GlStateTest : public GlTest {};

GLint integer(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// Puts the clear colour back to black afterwards, because a full fade is expected to leave a black
// frame and the tests do not set the colour again.
void fillWhite() {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
}

TEST_F(GlStateTest, InitialState) {
    // The context is shared with other tests, which may have changed any of this state.
    initGlState();
    EXPECT_EQ(integer(GL_SHADE_MODEL), GL_SMOOTH);
    GLfloat depth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(depth, 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(integer(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
    EXPECT_EQ(integer(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE);
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    EXPECT_TRUE(glIsEnabled(GL_AUTO_NORMAL));
    // Destination alpha acts as 1: the drawable has no alpha bits.
    EXPECT_EQ(integer(GL_ALPHA_BITS), 0);
    EXPECT_GE(integer(GL_DEPTH_BITS), 16);
}

TEST_F(GlStateTest, DarkeningLeavesTheKnownState) {
    struct Case {
        float alpha;
        double brightness; // of a white screen afterwards
    };
    // The expected value is 255 * (1 - alpha), the share of white that is left under black blended
    // at that alpha: 0.2 gives 255 * 0.8 = 204. For 0.0005 the product is 254.87, listed as 255
    // and well within the tolerance of 1.5.
    const Case cases[] = {{0.0f, 255.0}, {0.0005f, 255.0}, {0.1f, 229.5},
                          {0.2f, 204.0}, {0.5f, 127.5},    {0.01f, 252.45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        initGlState();
        fillWhite();
        // These settings are the opposite of what is checked after the call, so the checks pass
        // only if fadeScreen sets the state itself.
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glMatrixMode(GL_PROJECTION);
        // Taken before the call, so that a push without its pop shows up on either stack.
        int projectionDepth = stackDepth(GL_PROJECTION_STACK_DEPTH);
        int modelviewDepth = stackDepth(GL_MODELVIEW_STACK_DEPTH);
        fadeScreen(c.alpha, GL_DEPTH_BUFFER_BIT);
        RgbImage frame = readBackBuffer();
        EXPECT_NEAR(frame.meanBrightness(0, 0, 640, 480), c.brightness, 1.5);
        EXPECT_NEAR(frame.meanBrightness(0, 0, 2, 2), c.brightness, 1.5) << "corners covered";
        EXPECT_EQ(currentMatrixMode(), GL_MODELVIEW);
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        // GL stores matrices by column, so the -1 at index 14 is a move of one unit along negative
        // z.
        const GLfloat translated[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 1};
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(m[i], translated[i]) << i;
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(colour[0] + colour[1] + colour[2], 0.0f);
        EXPECT_FLOAT_EQ(colour[3], c.alpha);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        // Blending is off again, but the destination factor is no longer the GL_ONE of
        // initGlState. Additive drawing after a fade has to set its blend function anew.
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(integer(GL_BLEND_SRC), GL_SRC_ALPHA);
        EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_EQ(stackDepth(GL_PROJECTION_STACK_DEPTH), projectionDepth);
        EXPECT_EQ(stackDepth(GL_MODELVIEW_STACK_DEPTH), modelviewDepth);
        EXPECT_TRUE(takeGlErrors().empty());
    }
}

TEST_F(GlStateTest, AlphaOfOneClearsAndChangesNothingElse) {
    initGlState();
    fillWhite();
    // These values differ from what a darkening leaves behind, so going through that path instead
    // of a plain clear would fail the checks.
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glColor4f(0.3f, 0.4f, 0.5f, 0.6f);
    fadeScreen(1.0f, GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(readBackBuffer().meanBrightness(0, 0, 640, 480), 0.0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(currentMatrixMode(), GL_PROJECTION);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.3f);
    EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE);
    // Later tests share this context, so the settings made here are taken back.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(GlStateTest, ClearMaskIsClearedFirst) {
    initGlState();
    // Fills the depth buffer with 0.25 and then restores the clear value, so the 1.0 read at the
    // centre can only come from a clear inside fadeScreen. It also shows that the darkening leaves
    // no nearer depth there.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    fadeScreen(0.5f, GL_DEPTH_BUFFER_BIT);
    GLfloat depth = 0;
    glReadPixels(320, 240, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_FLOAT_EQ(depth, 1.0f);
}

} // namespace
