#pragma once
// The timeline of the show: which routines draw at the current demoTime. Main thread,
// context current, once per frame after demoTime is set.

using SceneRoutine = void (*)();

struct TimelineRow {
    SceneRoutine first;  // null where the row has nothing of its own to draw
    SceneRoutine second; // drawn after the first in the same frame, or null
};

// The routines of each row, in the order of the windows of timeline_state.h.
extern const TimelineRow timelineRows[];

// Runs every row whose window holds demoTime, in the order of the table.
void runTimeline();
