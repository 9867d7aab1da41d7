#include "app/draw_ahead.h"

#include "app/timeline.h"
#include "platform/timer.h"
#include "scenes/show_assets.h"
#include "scenes/show_state.h"

#include <GL/gl.h>
#include <algorithm>

namespace {

// A frame's time at 60 frames a second: each row is drawn one and two frames after its cut.
const float FRAME_SECONDS = 1.0f / 60.0f;
// Each row's frame is timed this often once its state is built.
const int TIMED_FRAMES = 3;

const GLenum MATRIX_MODES[] = {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW};

// Everything a scene advances or leaves behind outside OpenGL's attribute stacks.
struct SceneState {
    float demoTime, swayPhase, backdropAngle, meshAngle;
    float surfaceAngles[3];
};

SceneState saveScenes() {
    SceneState state{demoTime, swayPhase, backdropAngle, meshAngle, {}};
    for (int i = 0; i < 3; ++i)
        state.surfaceAngles[i] = surfaces[i].angle;
    return state;
}

void restoreScenes(const SceneState& state) {
    demoTime = state.demoTime;
    swayPhase = state.swayPhase;
    backdropAngle = state.backdropAngle;
    meshAngle = state.meshAngle;
    for (int i = 0; i < 3; ++i)
        surfaces[i].angle = state.surfaceAngles[i];
}

// The milliseconds one frame at `seconds` takes to draw, to the end of its drawing.
double drawnFrameMs(float seconds) {
    glFinish();
    const std::uint32_t before = platform::milliseconds();
    demoTime = seconds;
    runTimeline();
    glFinish();
    return double(platform::milliseconds() - before);
}

} // namespace

int drawRowsAhead(FrameCost* costs) {
    const SceneState scenes = saveScenes();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    for (GLenum mode : MATRIX_MODES) {
        glMatrixMode(mode);
        glPushMatrix();
    }
    // The rows in the table's order, which is the show's: each row's first frame meets what the
    // last frame before it left.
    int count = 0;
    for (const TimelineRow& row : timeline) {
        const float first = row.lower + FRAME_SECONDS;
        demoTime = first;
        runTimeline();
        // The least of a few: a frame that the machine held up elsewhere says nothing of the row.
        const float second = first + FRAME_SECONDS;
        double ms = drawnFrameMs(second);
        for (int again = 1; again < TIMED_FRAMES; ++again)
            ms = std::min(ms, drawnFrameMs(second));
        if (count < FRAME_KINDS) costs[count++] = FrameCost{rowsRunningAt(second), ms};
    }
    for (GLenum mode : MATRIX_MODES) {
        glMatrixMode(mode);
        glPopMatrix();
    }
    glPopAttrib();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    restoreScenes(scenes);
    return count;
}
