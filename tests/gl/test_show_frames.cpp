// The whole show on a simulated clock: no GL error and balanced matrix stacks in every pass
// and after every routine; and, in frames written by invite-capture, what a viewer of the
// mesh rows and of the closing fade would notice.
#include "tests/gl/support/gl_fixture.h"
#include "tests/gl/support/show_environment.h"

#include "app/gl_window.h"
#include "app/message_pump.h"
#include "app/show.h"
#include "app/timeline.h"
#include "platform/timer.h"
#include "scenes/frame_clock.h"
#include "scenes/show_state.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// The simulated millisecond timer; the tests move it a frame at a time.
std::uint32_t simulatedMs = 0;
std::uint32_t simulatedTimer() {
    return simulatedMs;
}

const std::uint32_t FRAME_MS = 50; // 20 frames a simulated second

// Empty when the GL state is as every routine must leave it: no error, the model-view matrix
// selected, both stacks at their depths at the start of the show. Else what is wrong.
int baseModelView = 0;
int baseTexture = 0;

std::string stateFaults() {
    std::string faults;
    for (unsigned e : takeGlErrors())
        faults += " GL error " + std::to_string(e) + ";";
    if (currentMatrixMode() != GL_MODELVIEW) faults += " matrix mode not model-view;";
    const int modelView = stackDepth(GL_MODELVIEW_STACK_DEPTH);
    const int texture = stackDepth(GL_TEXTURE_STACK_DEPTH);
    if (modelView != baseModelView)
        faults += " model-view stack at " + std::to_string(modelView) + ";";
    if (texture != baseTexture) faults += " texture stack at " + std::to_string(texture) + ";";
    return faults;
}

class WholeShow : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        ASSERT_TRUE(ShowEnvironment::started) << "the show could not start";
        // The timeline from its zero again (a second test in the same program goes on from
        // the angles the first one left).
        quitRequested = 0;
        simulatedMs = 0;
        frameClock.start();
        takeGlErrors();
        baseModelView = stackDepth(GL_MODELVIEW_STACK_DEPTH);
        baseTexture = stackDepth(GL_TEXTURE_STACK_DEPTH);
    }
};

struct PassCheck {
    unsigned rowsSeen = 0;
    int passes = 0;
    int faultyPasses = 0;
    std::string firstFault;
};

void checkBeforeSwap(void* user) {
    PassCheck& check = *static_cast<PassCheck*>(user);
    ++check.passes;
    check.rowsSeen |= rowsRunningAt(demoTime);
    const std::string faults = stateFaults();
    if (faults.empty()) return;
    if (++check.faultyPasses == 1)
        check.firstFault = "at " + std::to_string(demoTime) + " s:" + faults;
}

} // namespace

TEST_F(WholeShow, NoGlErrorAndBalancedStacksInEveryPass) {
    PassCheck check;
    while (runPass(checkBeforeSwap, &check)) {
        simulatedMs += FRAME_MS;
        ASSERT_LT(check.passes, 10000) << "the show does not end";
    }
    EXPECT_EQ(check.faultyPasses, 0) << check.firstFault;
    EXPECT_EQ(check.rowsSeen, (1u << TIMELINE_ROWS) - 1) << "every row ran";
    EXPECT_GE(demoTime, SHOW_END);
    // 0 ms, 40 ms, ..., 144 s: the pass at 144 s still draws.
    EXPECT_EQ(check.passes, static_cast<int>(SHOW_END * 1000) / FRAME_MS + 1);
}

TEST_F(WholeShow, EveryRoutineLeavesTheStacksBalanced) {
    // The passes of the main loop, with a look at the state after each routine of each row.
    std::map<std::string, int> faultCount;
    std::string firstFault;
    int routinesRun = 0;
    while (!quitRequested) {
        pumpMessages();
        mainWindow->makeCurrent();
        demoTime = demoTimeAt(platform::milliseconds(), frameClock.startTime);
        for (int r = 0; r < TIMELINE_ROWS; ++r) {
            if (!rowHolds(timeline[r], demoTime)) continue;
            for (int which = 0; which < 2; ++which) {
                SceneRoutine routine = which ? timeline[r].second : timeline[r].first;
                if (!routine) continue;
                routine();
                ++routinesRun;
                const std::string faults = stateFaults();
                if (faults.empty()) continue;
                const std::string name =
                    "row " + std::to_string(r + 1) + (which ? ", second routine" : ", first");
                if (faultCount[name]++ == 0 && firstFault.empty())
                    firstFault = name + " at " + std::to_string(demoTime) + " s:" + faults;
            }
        }
        if (demoTime >= SHOW_END) quitRequested = 1;
        glFlush();
        mainWindow->swapBuffers();
        frameClock.endFrame();
        simulatedMs += FRAME_MS;
    }
    EXPECT_TRUE(faultCount.empty()) << firstFault;
    EXPECT_GT(routinesRun, 2880);
}

// ---- captured frames ---------------------------------------------------------------------

namespace {

struct Mean {
    double r, g, b;
    double brightness() const { return (r + g + b) / 3; }
};

Mean meanColour(const RgbImage& image, int x0, int y0, int x1, int y1) {
    double sum[3] = {0, 0, 0};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += image.at(x, y)[c];
    const double n = double(x1 - x0) * (y1 - y0);
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

Mean meanColour(const RgbImage& image) {
    return meanColour(image, 0, 0, 640, 480);
}

// The darkest of the 8 x 8 tiles (80 x 60 pixels) of the frame.
double darkestTile(const RgbImage& image) {
    double darkest = 1e9;
    for (int ty = 0; ty < 8; ++ty)
        for (int tx = 0; tx < 8; ++tx)
            darkest = std::min(darkest,
                               image.meanBrightness(tx * 80, ty * 60, tx * 80 + 80, ty * 60 + 60));
    return darkest;
}

double fractionDiffering(const RgbImage& a, const RgbImage& b) {
    long differing = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3)
        if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2])
            ++differing;
    return differing / (a.rgb.size() / 3.0);
}

} // namespace

TEST(CapturedFrames, WhatAViewerOfTheMeshRowsAndTheFadeSees) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    char folder[] = "/tmp/invite-frames-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const char* times[] = {"1",   "6",   "12",     "20",    "30",    "40",    "50",
                           "55",  "65",  "75",     "80",    "95",    "105",   "120",
                           "130", "138", "143.02", "143.3", "143.6", "143.99"};
    std::string list;
    for (const char* t : times)
        list += std::string(list.empty() ? "" : ",") + t;
    const std::string command = std::string("\"") + INVITE_BINARY_DIR + "/invite-capture\" --out " +
                                folder + " --at " + list + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::map<std::string, RgbImage> frames;
    for (const char* t : times) {
        char name[64];
        std::snprintf(name, sizeof name, "/frame_%06ld.png", std::lround(std::atof(t) * 1000));
        ASSERT_TRUE(readPng(folder + std::string(name), &frames[t])) << name;
        ASSERT_EQ(frames[t].width, 640);
        std::remove((folder + std::string(name)).c_str());
    }
    rmdir(folder);

    {
        SCOPED_TRACE("rows 1 and 2: the surfaces, modulated, then in the blend environment");
        for (const char* t : {"1", "6", "12"}) {
            const Mean m = meanColour(frames[t]);
            // Dim: the surfaces' grey of 0.033 times the texel, six of them added per frame.
            EXPECT_GT(m.brightness(), 10.0) << t;
            EXPECT_LT(m.brightness(), 80.0) << t;
            // textures[2]'s tint, its bytes reaching OpenGL unreordered, shows as blue.
            EXPECT_GT(m.b, 1.5 * std::max(m.r, m.g)) << t;
        }
        // 0.033 x (1 - texel): the complementary hue, with the least blue.
        const Mean blended = meanColour(frames["20"]);
        EXPECT_GT(blended.brightness(), 10.0);
        EXPECT_LT(blended.brightness(), 80.0);
        EXPECT_LT(blended.b, 0.5 * std::min(blended.r, blended.g));
    }
    {
        SCOPED_TRACE("row 3: the turning backdrop fills the screen");
        for (const char* t : {"30", "40", "50"})
            EXPECT_GT(darkestTile(frames[t]), 1.5) << t;
    }
    {
        SCOPED_TRACE("row 4: the knot trio replaces the whole image with its dim knots");
        for (const char* t : {"55", "65", "75"}) {
            const Mean m = meanColour(frames[t]);
            EXPECT_GT(m.brightness(), 1.0) << t;
            EXPECT_LT(m.brightness(), 15.0) << t; // nothing of the bright backdrop is left
            EXPECT_LT(m.b, 0.5 * m.g) << t;
        }
        EXPECT_GT(fractionDiffering(frames["65"], frames["75"]), 0.2);
    }
    {
        SCOPED_TRACE("row 5: the fat knot, opaque, fills the view");
        for (const char* t : {"80", "95"}) {
            EXPECT_GT(darkestTile(frames[t]), 5.0) << t;
            EXPECT_GT(meanColour(frames[t]).brightness(), 20.0) << t;
        }
    }
    {
        SCOPED_TRACE("row 6: the quartet under the additive knots");
        for (const char* t : {"105", "120"}) {
            EXPECT_GT(meanColour(frames[t]).brightness(), 10.0) << t;
            EXPECT_GT(darkestTile(frames[t]), 2.0) << t;
        }
        EXPECT_GT(fractionDiffering(frames["105"], frames["120"]), 0.5);
    }
    {
        SCOPED_TRACE("row 7: the sphere-mapped surfaces of the finale, added up brightly");
        for (const char* t : {"130", "138"}) {
            const Mean m = meanColour(frames[t]);
            EXPECT_GT(m.brightness(), 100.0) << t;
            EXPECT_GT(m.b, std::max(m.r, m.g)) << t;
        }
    }
    {
        SCOPED_TRACE("row 9: the last image only darkens, towards black");
        const char* fade[] = {"143.02", "143.3", "143.6", "143.99"};
        for (int i = 0; i + 1 < 4; ++i) {
            const RgbImage& earlier = frames[fade[i]];
            const RgbImage& later = frames[fade[i + 1]];
            long brighter = 0;
            for (std::size_t k = 0; k < earlier.rgb.size(); ++k)
                if (later.rgb[k] > earlier.rgb[k]) ++brighter;
            EXPECT_EQ(brighter, 0) << fade[i + 1];
            EXPECT_LT(meanColour(later).brightness(), meanColour(earlier).brightness());
        }
        EXPECT_GT(meanColour(frames["143.02"]).brightness(), 50.0);
        EXPECT_LT(meanColour(frames["143.99"]).brightness(),
                  0.8 * meanColour(frames["143.02"]).brightness());
    }
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new ShowEnvironment(simulatedTimer));
    return RUN_ALL_TESTS();
}
