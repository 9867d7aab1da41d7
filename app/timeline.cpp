/*
 * Chooses what to draw from demoTime alone: runTimeline tests every row of the table against it
 * and keeps no position between calls.
 */
#include "app/timeline.h"

#include "scenes/gl_state.h"
#include "scenes/mesh_scenes.h"
#include "scenes/show_state.h"
#include "scenes/text_scenes.h"

#include <GL/gl.h>

int quitRequested = 0;

namespace {

// The last second: only a 1 % darkening, so the last image fades towards black.
void fadeToBlack() {
    fadeScreen(0.01f, GL_DEPTH_BUFFER_BIT);
}

} // namespace

// A window leaves out its lower bound and includes its upper, so at exactly 12.6 only the first
// row runs, and at exactly 0 none does.
const TimelineRow timeline[TIMELINE_ROWS] = {
    {0.0f, 12.6f, drawEnneperTrio, nullptr},
    {12.6f, INVITATION_ROW_START, drawEnneperTrioBlended, nullptr},
    {INVITATION_ROW_START, 51.0f, drawRotatingBackdrop, drawInvitationWords},
    {51.0f, 76.7f, drawKnotTrio, nullptr},
    {76.7f, 102.7f, drawTexturedKnot, nullptr},
    {102.7f, 128.0f, drawKnotQuartet, drawAdditiveKnots},
    {128.0f, 143.0f, drawEnneperFinale, nullptr},
    {140.0f, 143.0f, drawClosingWords, nullptr}, // over the finale, in the same frames
    {143.0f, 144.0f, fadeToBlack, nullptr},
};

// At 141 s the finale and the closing words both run, giving bits 6 and 7: 0xC0.
unsigned rowsRunningAt(float time) {
    unsigned rows = 0;
    for (int r = 0; r < TIMELINE_ROWS; ++r)
        if (rowHolds(timeline[r], time)) rows |= 1u << r;
    return rows;
}

void runTimeline() {
    for (const TimelineRow& row : timeline) {
        // Goes on after a match, because windows can overlap.
        if (!rowHolds(row, demoTime)) continue;
        if (row.first) row.first();
        if (row.second) row.second();
    }
}
