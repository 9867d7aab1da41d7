#pragma once
// The timeline of the show: one table of rows, each a time window and the routines that
// draw while demoTime lies in it; the end of the show; the loop's quit flag. Main thread;
// runTimeline with the context current, once per frame after demoTime is set.
#include <cstdint>

using SceneRoutine = void (*)();

// A row runs when lower < demoTime <= upper: its first routine, then its second, either of
// which may be null.
struct TimelineRow {
    float lower; // seconds
    float upper; // seconds
    SceneRoutine first;
    SceneRoutine second;
};

const int TIMELINE_ROWS = 9;
extern const TimelineRow timeline[TIMELINE_ROWS];

// The show ends at this time, in seconds.
const float SHOW_END = 144.0f;

extern int quitRequested; // the main loop ends when it is non-zero

// Seconds from startTime to now on the millisecond timer, the difference taken as unsigned
// 32-bit so that it stays right across the timer's wrap.
inline float demoTimeAt(std::uint32_t now, std::uint32_t startTime) {
    return static_cast<float>((now - startTime) * 0.001);
}

inline bool rowHolds(const TimelineRow& row, float time) {
    return row.lower < time && time <= row.upper;
}

// Bit r is set when row r + 1 runs at `time`.
unsigned rowsRunningAt(float time);

// Runs every row whose window holds demoTime, in the order of the table.
void runTimeline();
