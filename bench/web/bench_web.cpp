// The frame time of each timeline row in the browser, as bench_scenes measures it natively:
// the real show on the canvas at 640 x 480, on a simulated clock advancing 1/60 s a pass; for
// each row, passes from just inside its window (at most FRAMES, never past the window), each
// timed from its start to the end of the drawing (a one-pixel read waits for it), the median
// reported beside a clear-only baseline of the same run. The page (bench.html) prints them.
#include "app/show.h"
#include "app/timeline.h"
#include "bench/common/timing.h"
#include "platform/timer.h"
#include "scenes/show_state.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <emscripten/emscripten.h>
#include <vector>

namespace {

double simulatedMs = 0.0;
std::uint32_t simulatedTimer() {
    return static_cast<std::uint32_t>(std::floor(simulatedMs));
}
const double MS_PER_PASS = 1000.0 / 60.0;

// Waits until the drawing so far is done: a read of one pixel cannot return before it.
void finish() {
    unsigned char pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}

std::vector<double> results; // baseline, then one median per row

} // namespace

// Runs the measurement; returns the figures (TIMELINE_ROWS + 1 of them), in milliseconds.
extern "C" EMSCRIPTEN_KEEPALIVE const double* inviteBenchRun(int maxFrames) {
    results.clear();
    platform::setTimerSource(simulatedTimer);
    simulatedMs = 0.0;
    quitRequested = 0;
    if (!startShow(false, false)) return nullptr;
    std::vector<double> baseline;
    for (int i = 0; i < maxFrames; ++i) {
        const double start = emscripten_get_now();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        finish();
        baseline.push_back(emscripten_get_now() - start);
    }
    results.push_back(timing::median(baseline));
    for (int r = 0; r < TIMELINE_ROWS; ++r) {
        const TimelineRow& window = timeline[r];
        const double lastMs = window.upper * 1000.0 - 20.0;
        std::vector<double> times;
        simulatedMs = window.lower * 1000.0 + 250.0; // past the window's first frames
        for (int warmUp = 0; warmUp < 5; ++warmUp) {
            runPass();
            finish();
            simulatedMs += MS_PER_PASS;
        }
        while (static_cast<int>(times.size()) < maxFrames && simulatedMs <= lastMs) {
            const double start = emscripten_get_now();
            runPass();
            finish();
            times.push_back(emscripten_get_now() - start);
            simulatedMs += MS_PER_PASS;
        }
        results.push_back(timing::median(times));
    }
    endShow(false);
    return results.data();
}
