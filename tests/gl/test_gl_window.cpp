// The window object: its message table, the projection of resize, destroy and re-create,
// and the pump taking one event a frame.
#include "tests/gl/support/gl_fixture.h"

#include "app/gl_window.h"
#include "app/message_pump.h"
#include "app/timeline.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>

namespace {

using platform::MessageResult;

class GlWindowTest : public GlTest {};

// Addresses the event to the main window; fields that only some types need, such as key or width,
// are left to the caller.
platform::Event event(platform::EventType type) {
    platform::Event e;
    e.type = type;
    e.window = mainWindow->handle();
    return e;
}

// Empties the queue, so that events left over from the window system or earlier tests are not
// taken for the one a test posts. The cap of 1000 ends the loop if events keep arriving.
void drainEvents() {
    platform::Event e;
    for (int i = 0; i < 1000 && platform::pollEvent(&e); ++i) {
    }
}

TEST_F(GlWindowTest, MessageTable) {
    using platform::EventType;
    platform::Event e = event(EventType::Activate);
    e.minimized = true;
    EXPECT_EQ(mainWindow->handleMessage(e), MessageResult::Handled);
    EXPECT_FALSE(mainWindow->active);
    // Activating last also leaves the shared window active for the tests that follow.
    e.minimized = false;
    EXPECT_EQ(mainWindow->handleMessage(e), MessageResult::Handled);
    EXPECT_TRUE(mainWindow->active);

    e = event(EventType::SystemCommand);
    e.command = platform::SystemCommand::ScreenSave;
    EXPECT_EQ(mainWindow->handleMessage(e), MessageResult::Handled)
        << "the screen saver is refused";
    e.command = platform::SystemCommand::MonitorPower;
    EXPECT_EQ(mainWindow->handleMessage(e), MessageResult::Handled)
        << "monitor power-off is refused";
    e.command = platform::SystemCommand::Other;
    EXPECT_EQ(mainWindow->handleMessage(e), MessageResult::DefaultHandling);

    e = event(EventType::KeyDown);
    e.key = 'Q';
    EXPECT_EQ(mainWindow->handleMessage(e), MessageResult::Handled);
    EXPECT_TRUE(mainWindow->keys['Q']);
    // The event is reused with its key code, so the release clears the same entry that the press
    // has set.
    e.type = EventType::KeyUp;
    EXPECT_EQ(mainWindow->handleMessage(e), MessageResult::Handled);
    EXPECT_FALSE(mainWindow->keys['Q']);

    EXPECT_EQ(mainWindow->handleMessage(event(EventType::SystemKeyDown)),
              MessageResult::DefaultHandling);
    EXPECT_EQ(mainWindow->handleMessage(event(EventType::Other)), MessageResult::DefaultHandling);
}

TEST_F(GlWindowTest, CloseRequestPostsTheQuitRequest) {
    drainEvents();
    // Closing does not end anything at once: the handler leaves a Quit event in the queue, and the
    // poll below must find it first, hence the draining.
    EXPECT_EQ(windowProc(event(platform::EventType::Close)), MessageResult::Handled);
    platform::Event e;
    ASSERT_TRUE(platform::pollEvent(&e));
    EXPECT_EQ(e.type, platform::EventType::Quit);
}

TEST_F(GlWindowTest, SizeSetsViewportAndProjection) {
    struct Case {
        int width, height;
    };
    // The aspect ratio is 1.6 for 320 x 200 and 8 for 800 x 100. A height of 0 would divide by
    // zero, so an aspect of 1 is expected there.
    const Case cases[] = {{320, 200}, {640, 480}, {800, 100}, {640, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // The context is released on purpose: the GL queries below work only if handling the size
        // event makes it current again.
        platform::makeCurrent(nullptr, nullptr);
        platform::Event e = event(platform::EventType::Size);
        e.width = c.width;
        e.height = c.height;
        EXPECT_EQ(mainWindow->handleMessage(e),
                  MessageResult::Handled); // makes the context current again
        EXPECT_EQ(mainWindow->width, c.width);
        EXPECT_EQ(mainWindow->height, c.height);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);
        EXPECT_EQ(currentMatrixMode(), GL_MODELVIEW);
        GLfloat projection[16], expected[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        // GLU builds the expected matrix on the projection stack itself, between a push and a pop,
        // so the window's own projection is back afterwards.
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        double aspect = c.height > 0 ? double(c.width) / c.height : 1.0;
        gluPerspective(45.0, aspect, 0.1, 100.0);
        glGetFloatv(GL_PROJECTION_MATRIX, expected);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        for (int i = 0; i < 16; ++i) {
            EXPECT_TRUE(std::isfinite(projection[i]));
            EXPECT_FLOAT_EQ(projection[i], expected[i]) << i;
        }
    }
    // Other tests read back and draw at 640 x 480, so the last case's height of 0 must not stay.
    mainWindow->resize(640, 480);
}

TEST_F(GlWindowTest, PumpTakesOneEventAFrame) {
    drainEvents();
    quitRequested = 0;
    // Two requests are queued and the flag is cleared by hand between pumps, so it reads 1, 1 and
    // then 0 on the empty queue. A pump that drained the queue in one call would fail the second
    // check.
    platform::postQuit();
    platform::postQuit();
    pumpMessages();
    EXPECT_EQ(quitRequested, 1);
    quitRequested = 0;
    pumpMessages();
    EXPECT_EQ(quitRequested, 1) << "the second request waited for the next frame";
    quitRequested = 0;
    pumpMessages();
    EXPECT_EQ(quitRequested, 0);
}

// Works on a window of its own, since destroying the shared one would break the other tests.
// Without the fixture it has to check for a display itself.
TEST(GlWindowLifecycle, DestroyTwiceAndCreateAgain) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    GlWindow window("Tremavolk Invite lifecycle", 0, 0, 320, 240, 32, false);
    ASSERT_TRUE(window.created());
    EXPECT_NE(window.handle(), nullptr);
    EXPECT_NE(window.renderContext, nullptr);
    window.destroy();
    // The second call meets handles that the first has already cleared.
    window.destroy();
    EXPECT_EQ(window.handle(), nullptr);
    EXPECT_EQ(window.renderContext, nullptr);
    EXPECT_EQ(window.deviceContext, nullptr);
    EXPECT_EQ(window.title, nullptr);
    // After destroy the fields hold fixed defaults, not the 320 x 240 at 32 bits given to the
    // constructor.
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 480);
    EXPECT_EQ(window.colorBits, 16);
    EXPECT_FALSE(window.fullScreen);
    ASSERT_TRUE(window.create("Tremavolk Invite again", 10, 20, 400, 300, 32, false));
    EXPECT_STREQ(window.title, "Tremavolk Invite again");
    EXPECT_EQ(window.x, 10);
    EXPECT_EQ(window.width, 400);
    EXPECT_TRUE(window.makeCurrent());
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 400);
    EXPECT_EQ(viewport[3], 300);
    // Creating again on a created object replaces the old window.
    ASSERT_TRUE(window.create("Tremavolk Invite third", 0, 0, 200, 100, 32, false));
    EXPECT_EQ(window.width, 200);
}

} // namespace
