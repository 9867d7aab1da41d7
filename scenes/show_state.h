#pragma once
// The state that the show's loop and its scenes share: the time of the frame, which the loop
// sets once per frame before any scene runs; the frame clock, whose time step paces every
// animation; and the angles that the scenes (and the frame clock) advance. Main thread only.
#include <cstdint>

// The frame clock (app/frame_clock.cpp): anchors the timeline (startTime is the zero of
// demoTime) and measures the mean frame time every few frames, as timeStep, which the scenes
// read. A quantity advanced by k * timeStep per frame moves by about 100 k per second.
struct FrameClock {
    std::uint32_t framesPerMeasurement = 5;
    std::uint32_t frameCount = 0;      // frames ended since the last measurement
    std::uint32_t startTime = 0;       // milliseconds, timer value at start()
    std::uint32_t lastMeasureTime = 0; // milliseconds, timer value at the last measurement
    float timeStep = 0.0f;             // mean frame time in units of 10 ms; 0 until measured

    // Called once, after the music has started, just before the main loop.
    void start();
    // Called at the end of every pass of the main loop, after the swap.
    void endFrame();
};

extern FrameClock frameClock;

extern float demoTime;      // seconds since the frame clock started, set once per frame
extern float swayPhase;     // degrees, advanced by the text scenes
extern float backdropAngle; // degrees, advanced by the backdrop scenes
extern float meshAngle;     // degrees, advanced by endFrame and the mesh scenes
