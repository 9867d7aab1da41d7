// The drawing shortcuts (the darkening of alpha 0 left out, the knot trio
// drawn last triangle first with only the first fragment kept, the flushes before the words
// and the additive knots) against the plain drawing: the same spans of the show, from the
// same start, frame by frame, byte for byte.
#include "tests/gl/support/gl_fixture.h"
#include "tests/gl/support/show_environment.h"

#include "app/show.h"
#include "app/timeline.h"
#include "gfx/read_back.h"
#include "platform/timer.h"
#include "scenes/frame_clock.h"
#include "scenes/gl_state.h"
#include "scenes/show_assets.h"
#include "scenes/show_state.h"

#include <GL/gl.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::uint32_t simulatedMs = 0;
std::uint32_t simulatedTimer() {
    return simulatedMs;
}

const std::uint32_t FRAME_MS = 50;

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new ShowEnvironment(simulatedTimer));

std::uint64_t fingerprint(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

void fingerprintFrame(void* user) {
    std::vector<std::uint8_t> rgba;
    readBackRgba(640, 480, GL_BACK, &rgba);
    static_cast<std::vector<std::uint64_t>*>(user)->push_back(fingerprint(rgba));
}

// The fingerprints of `frames` passes from `fromMs` on the show's time, after one pass 50 ms
// before it (so a span that starts at a cut inherits the state of the row before). Every run
// starts from the same angles, clock and cleared buffers.
std::vector<std::uint64_t> spanFrames(std::uint32_t fromMs, int frames) {
    swayPhase = 11.0f;
    backdropAngle = 23.0f;
    meshAngle = 37.0f;
    for (int i = 0; i < 3; ++i)
        surfaces[i].angle = 5.0f * (i + 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    quitRequested = 0;
    simulatedMs = 1000000;
    frameClock.start();
    frameClock.startTime -= fromMs - FRAME_MS;
    runPass();
    std::vector<std::uint64_t> prints;
    for (int i = 0; i < frames; ++i) {
        simulatedMs += FRAME_MS;
        runPass(fingerprintFrame, &prints);
    }
    return prints;
}

struct Span {
    const char* what;
    std::uint32_t fromMs;
    int frames;
};

// Each shortcut at its rows: the cut into the row and a stretch well inside it.
const Span SPANS[] = {
    {"backdrop and words from the cut (flush, fade of 0)", 25500, 20},
    {"the large words", 36000, 10},
    {"knot trio from the cut (reversed trio)", 51000, 30},
    {"knot trio, long trails", 70000, 20},
    {"quartet and additive knots from the cut (flush)", 102700, 20},
    {"finale with the closing words from their cut (flush, fade of 0)", 140000, 20},
};

class DrawingShortcuts : public GlTest {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        ASSERT_TRUE(ShowEnvironment::started) << "the show could not start";
    }
    void TearDown() override { setDrawingShortcuts(true); }
};

TEST_F(DrawingShortcuts, FramesEqualThePlainDrawing) {
    for (const Span& span : SPANS) {
        setDrawingShortcuts(false);
        const std::vector<std::uint64_t> plain = spanFrames(span.fromMs, span.frames);
        setDrawingShortcuts(true);
        const std::vector<std::uint64_t> fast = spanFrames(span.fromMs, span.frames);
        ASSERT_EQ(plain.size(), fast.size()) << span.what;
        for (std::size_t i = 0; i < plain.size(); ++i)
            EXPECT_EQ(plain[i], fast[i]) << span.what << ": frame " << i << " differs";
        EXPECT_TRUE(takeGlErrors().empty()) << span.what;
    }
}

// A plain drawing that changed nothing would make the comparison above empty: the spans do
// change from frame to frame (once the clock has measured its first step, after five).
TEST_F(DrawingShortcuts, SpansAreNotStill) {
    for (const Span& span : SPANS) {
        const std::vector<std::uint64_t> frames = spanFrames(span.fromMs, 8);
        EXPECT_NE(frames[0], frames[7]) << span.what;
    }
}

} // namespace
