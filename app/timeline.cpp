#include "app/timeline.h"

#include "app/gl_state.h"
#include "app/timeline_state.h"
#include "scenes/mesh_scenes.h"
#include "scenes/text_scenes.h"

#include <GL/gl.h>

namespace {

// The last second: only a 1 % darkening, so the last image fades towards black.
void fadeToBlack() { fadeScreen(0.01f, GL_DEPTH_BUFFER_BIT); }

} // namespace

const TimelineRow timelineRows[TIMELINE_ROWS] = {
    {drawEnneperTrio, nullptr}, // 1
    {drawEnneperTrioBlended, nullptr}, // 2
    {drawRotatingBackdrop, drawInvitationWords}, // 3
    {drawKnotTrio, nullptr}, // 4
    {drawTexturedKnot, nullptr}, // 5
    {drawKnotQuartet, drawAdditiveKnots}, // 6
    {drawEnneperFinale, nullptr}, // 7
    {drawClosingWords, nullptr}, // 8
    {fadeToBlack, nullptr}, // 9
};

void runTimeline() {
    for (int r = 0; r < TIMELINE_ROWS; ++r) {
        if (!windowHolds(timelineWindows[r], demoTime)) continue;
        if (timelineRows[r].first) timelineRows[r].first();
        if (timelineRows[r].second) timelineRows[r].second();
    }
}
