#include "app/timeline_state.h"

float demoTime = 0.0f;
int quitRequested = 0;
float swayPhase = 0.0f;
float backdropAngle = 0.0f;
float meshAngle = 0.0f;

const TimelineWindow timelineWindows[TIMELINE_ROWS] = {
    {0.0f, 12.6f},    // 1: the Enneper trio
    {12.6f, 25.5f},   // 2: the blended Enneper trio
    {25.5f, 51.0f},   // 3: the turning backdrop, then the invitation words
    {51.0f, 76.7f},   // 4: the knot trio
    {76.7f, 102.7f},  // 5: the textured knot
    {102.7f, 128.0f}, // 6: the knot quartet, then the additive knots
    {128.0f, 143.0f}, // 7: the Enneper finale
    {140.0f, 143.0f}, // 8: the closing words, over the finale
    {143.0f, 144.0f}, // 9: the last second fades to black
};

unsigned rowsRunningAt(float time) {
    unsigned rows = 0;
    for (int r = 0; r < TIMELINE_ROWS; ++r)
        if (windowHolds(timelineWindows[r], time)) rows |= 1u << r;
    return rows;
}
