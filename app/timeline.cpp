#include "app/timeline.h"

#include "app/gl_state.h"
#include "app/timeline_state.h"

#include <GL/gl.h>

namespace {

// The last second: only a 1 % darkening, so the last image fades towards black.
void fadeToBlack() { fadeScreen(0.01f, GL_DEPTH_BUFFER_BIT); }

} // namespace

const TimelineRow timelineRows[TIMELINE_ROWS] = {
    {nullptr, nullptr},     // 1
    {nullptr, nullptr},     // 2
    {nullptr, nullptr},     // 3
    {nullptr, nullptr},     // 4
    {nullptr, nullptr},     // 5
    {nullptr, nullptr},     // 6
    {nullptr, nullptr},     // 7
    {nullptr, nullptr},     // 8
    {fadeToBlack, nullptr}, // 9
};

void runTimeline() {
    for (int r = 0; r < TIMELINE_ROWS; ++r) {
        if (!windowHolds(timelineWindows[r], demoTime)) continue;
        if (timelineRows[r].first) timelineRows[r].first();
        if (timelineRows[r].second) timelineRows[r].second();
    }
}
