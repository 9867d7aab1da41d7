// The frame clock on a simulated millisecond timer: a measurement every five frames, 0 before
// it, the step of the drawn frame added to meshAngle, right across the timer's wrap.
#include "app/timeline.h"
#include "platform/timer.h"
#include "scenes/frame_clock.h"
#include "scenes/show_state.h"

#include <gtest/gtest.h>

namespace {

std::uint32_t fakeNow = 0;
std::uint32_t fakeTimer() {
    return fakeNow;
}

class FrameClockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::setTimerSource(fakeTimer);
        meshAngle = 0.0f;
    }
    void TearDown() override { platform::setTimerSource(nullptr); }
};

TEST_F(FrameClockTest, StartAnchorsTheTimeline) {
    fakeNow = 123456;
    FrameClock clock;
    clock.frameCount = 3;
    clock.timeStep = 7.0f;
    clock.framesPerMeasurement = 9;
    clock.start();
    EXPECT_EQ(clock.startTime, 123456u);
    EXPECT_EQ(clock.lastMeasureTime, 123456u);
    EXPECT_EQ(clock.frameCount, 0u);
    EXPECT_EQ(clock.timeStep, 0.0f);
    EXPECT_EQ(clock.framesPerMeasurement, 5u);
}

struct ClockRun {
    const char* name;
    std::uint32_t start;
    std::uint32_t frameMs;
};

TEST_F(FrameClockTest, MeasuresEveryFifthFrame) {
    // 60 frames a second (16 or 17 ms) from an ordinary start, and across the wrap.
    const ClockRun runs[] = {
        {"ordinary", 1000, 17}, {"wrapping", 0xFFFFFFF0u, 17}, {"slow", 5, 100}};
    for (const ClockRun& run : runs) {
        SCOPED_TRACE(run.name);
        fakeNow = run.start;
        meshAngle = 0.0f;
        FrameClock clock;
        clock.start();
        for (int frame = 1; frame <= 4; ++frame) {
            fakeNow += run.frameMs;
            clock.endFrame();
            EXPECT_EQ(clock.timeStep, 0.0f) << "frame " << frame;
        }
        fakeNow += run.frameMs;
        clock.endFrame();
        float expected = static_cast<float>(5 * run.frameMs * 0.1 / 5);
        EXPECT_FLOAT_EQ(clock.timeStep, expected);
        EXPECT_EQ(clock.frameCount, 0u);
        EXPECT_EQ(clock.lastMeasureTime, fakeNow);
        EXPECT_EQ(meshAngle, 0.0f) << "the first five frames were drawn with a step of 0";
        // The step holds for the next four frames; each adds it to meshAngle.
        for (int frame = 6; frame <= 9; ++frame) {
            fakeNow += 1000; // not looked at between measurements
            clock.endFrame();
            EXPECT_FLOAT_EQ(clock.timeStep, expected);
        }
        EXPECT_FLOAT_EQ(meshAngle, 4 * expected * 0.1f);
    }
}

TEST_F(FrameClockTest, FiveFramesWithinAMillisecondGiveAZeroStep) {
    fakeNow = 50;
    FrameClock clock;
    clock.start();
    for (int frame = 0; frame < 5; ++frame)
        clock.endFrame();
    EXPECT_EQ(clock.timeStep, 0.0f);
}

TEST(DemoTime, RightAcrossTheTimerWrap) {
    struct Case {
        std::uint32_t start, now;
        float seconds;
    };
    const Case cases[] = {
        {1000, 1000, 0.0f},
        {1000, 13600, 12.6f},
        {0xFFFFFC18u, 0x000005DCu, 2.5f}, // 1 s before the wrap, 1.5 s after it
        {0xFFFFFFFFu, 143999u, 144.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(demoTimeAt(c.now, c.start), c.seconds);
}

} // namespace
