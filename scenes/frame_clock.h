#pragma once
// The show's frame clock: anchors the timeline (startTime is the zero of demoTime) and
// measures the mean frame time every few frames, as timeStep, which paces every animation of
// the scenes. A quantity advanced by k * timeStep per frame moves by about 100 k per second.
// Main thread only.
#include <cstdint>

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
