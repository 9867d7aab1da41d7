// The frame clock's two operations; the end of a frame also turns the meshes' shared angle.
#include "scenes/frame_clock.h"

#include "platform/timer.h"
#include "scenes/show_state.h"

FrameClock frameClock;

void FrameClock::start() {
    frameCount = 0;
    timeStep = 0.0f;
    framesPerMeasurement = 5;
    lastMeasureTime = platform::milliseconds();
    startTime = platform::milliseconds();
}

void FrameClock::endFrame() {
    // The step of the frame just drawn, before this frame's measurement can change it.
    meshAngle += timeStep * 0.1f;
    frameCount += 1;
    if (frameCount < framesPerMeasurement) return;
    std::uint32_t now = platform::milliseconds();
    std::uint32_t interval = now - lastMeasureTime; // unsigned: right across the timer's wrap
    lastMeasureTime = now;
    frameCount = 0;
    timeStep = static_cast<float>(interval * 0.1 / framesPerMeasurement);
}
