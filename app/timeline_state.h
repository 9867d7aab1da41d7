#pragma once
// The timeline's shared state and the time windows of its rows. The scenes read demoTime and
// advance the angles; the pump and the end of the timeline set quitRequested. Main thread only.
#include <cstdint>

extern float demoTime;     // seconds since the frame clock started, set once per frame
extern int quitRequested;  // the main loop ends when it is non-zero
extern float swayPhase;    // degrees, advanced by the text scenes
extern float backdropAngle; // degrees, advanced by the backdrop scenes
extern float meshAngle;    // degrees, advanced by endFrame and the mesh scenes

// Seconds from startTime to now on the millisecond timer, the difference taken as unsigned
// 32-bit so that it stays right across the timer's wrap.
inline float demoTimeAt(std::uint32_t now, std::uint32_t startTime) {
    return static_cast<float>((now - startTime) * 0.001);
}

// The show ends at this time, in seconds.
const float SHOW_END = 144.0f;

// A row of the timeline runs when lower < demoTime <= upper.
struct TimelineWindow {
    float lower;
    float upper;
};

const int TIMELINE_ROWS = 9;
extern const TimelineWindow timelineWindows[TIMELINE_ROWS];

inline bool windowHolds(const TimelineWindow& window, float time) {
    return window.lower < time && time <= window.upper;
}

// Bit r is set when row r + 1 runs at `time`.
unsigned rowsRunningAt(float time);
