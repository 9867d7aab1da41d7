// Every row drawn ahead, as the show with music does before its music starts, leaves the show's
// frames as they were: the capture engine run with the rows drawn ahead gives, byte for byte,
// the frames invite-capture gives without, right after every cut and within the rows.
#include "tests/gl/support/gl_fixture.h"

#include "app/draw_ahead.h"
#include "app/show_capture.h"
#include "app/timeline.h"
#include "scenes/frame_clock.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// The first and second frames after every cut, and a moment within each row.
const char* const TIMES = "0,0.05,6,12.6,12.65,20,25.5,25.55,40,51,51.05,60,76.7,76.75,90,"
                          "102.7,102.75,115,128,128.05,135,140,140.05,143,143.05,144";
const long FPS = 20;

struct Comparison {
    std::string folder;        // invite-capture's frames
    std::map<long, bool> same; // asked time (ms): the frame equals invite-capture's
};

void compareFrame(const CaptureFrame& frame, void* user) {
    Comparison& c = *static_cast<Comparison*>(user);
    const std::vector<long>& times = captureSchedule().atMs;
    if (frame.firstTime == frame.timeEnd) return;
    const RgbImage drawn = readBackBuffer();
    for (std::size_t i = frame.firstTime; i < frame.timeEnd; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06ld.png", times[i]);
        RgbImage expected;
        c.same[times[i]] = readPng(c.folder + name, &expected) && expected.rgb == drawn.rgb;
    }
}

TEST(DrawAhead, LeavesEveryFrameOfTheShowAsItWas) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    char folder[] = "/tmp/invite-draw-ahead-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    Comparison comparison;
    comparison.folder = folder;
    ASSERT_EQ(runCapture(std::string("--out ") + folder + " --fps " + std::to_string(FPS) +
                         " --at " + TIMES + " >/dev/null"),
              0);

    CaptureSchedule schedule;
    schedule.fps = FPS;
    ASSERT_TRUE(parseCaptureTimes(TIMES, &schedule.atMs));
    ASSERT_TRUE(startCapture(schedule, false));
    // The scenes' angles move in the frames drawn ahead, as they would once the frame clock
    // has measured frames: they too must be put back.
    frameClock.timeStep = 1.6f;
    FrameCost costs[FRAME_KINDS];
    const int kinds = drawRowsAhead(costs);
    frameClock.timeStep = 0.0f;
    EXPECT_EQ(kinds, TIMELINE_ROWS) << "one kind of frame for each row's cut";
    EXPECT_EQ(costs[kinds - 1].kind, rowsRunningAt(SHOW_END)) << "the last is the fade's";
    EXPECT_TRUE(takeGlErrors().empty());
    while (!captureDone() && captureFrame(compareFrame, &comparison)) {
    }
    endCapture();
    std::system((std::string("rm -rf ") + folder).c_str());

    EXPECT_EQ(comparison.same.size(), schedule.atMs.size());
    for (const auto& [ms, same] : comparison.same)
        EXPECT_TRUE(same) << "the frame at " << ms << " ms";
}

} // namespace
