// Frame time of each timeline row, and the time to build the meshes and the font.
//
//   bench_scenes [FRAMES]
//
// The real show in its window at 640 x 480, on a simulated clock that advances 1/60 s a
// pass: for each row, passes from just inside its window (at most FRAMES, default 180, and
// never past the window), each timed from its start to the end of its swap with the drawing
// finished; the median is printed beside the clear-and-swap baseline measured in the same
// run. Rows 7 and 8 overlap, so the passes of row 8 draw both. Then the meshes (the three
// knots and the three surfaces, recorded afresh) and the font are built again and timed.
// Needs a display; it asks for llvmpipe with LP_NUM_THREADS=2 unless the environment says
// otherwise, to match the figures we quote (goals: every row at or under 16.7 ms; meshes
// and font together under 50 ms).
#include "app/frame_clock.h"
#include "app/gl_window.h"
#include "app/show.h"
#include "app/timeline.h"
#include "bench/common/timing.h"
#include "gfx/enneper_geometry.h"
#include "gfx/knot_geometry.h"
#include "gfx/outline_font.h"
#include "platform/timer.h"
#include "scenes/show_assets.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using timing::median;
using timing::nowMs;

double simulatedMs = 0.0;
std::uint32_t simulatedTimer() {
    return static_cast<std::uint32_t>(std::floor(simulatedMs));
}
const double MS_PER_PASS = 1000.0 / 60.0;

// Standard output goes to /dev/null while `work` runs: the surfaces print their vertices.
template <class Work> void quietly(Work work) {
    std::fflush(stdout);
    const int saved = dup(fileno(stdout));
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, fileno(stdout));
    work();
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    close(null);
}

const char* const ROW_NAMES[TIMELINE_ROWS] = {
    "drawEnneperTrio",
    "drawEnneperTrioBlended",
    "drawRotatingBackdrop + drawInvitationWords",
    "drawKnotTrio",
    "drawTexturedKnot",
    "drawKnotQuartet + drawAdditiveKnots",
    "drawEnneperFinale",
    "drawEnneperFinale + drawClosingWords (rows 7 and 8)",
    "fadeScreen(0.01), the last second",
};

double clearAndSwapMs(int frames) {
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        const double start = nowMs();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFlush();
        mainWindow->swapBuffers();
        glFinish();
        times.push_back(nowMs() - start);
    }
    return median(times);
}

// Passes of the show from just inside `window`, at most `maxFrames` of them.
std::vector<double> rowFrameTimes(const TimelineRow& window, int maxFrames) {
    const double firstMs = window.lower * 1000.0 + 250.0; // past the window's first frames
    const double lastMs = window.upper * 1000.0 - 20.0;
    std::vector<double> times;
    simulatedMs = firstMs;
    for (int warmUp = 0; warmUp < 5; ++warmUp) {
        runPass();
        glFinish();
        simulatedMs += MS_PER_PASS;
    }
    while (static_cast<int>(times.size()) < maxFrames && simulatedMs <= lastMs) {
        const double start = nowMs();
        runPass();
        glFinish();
        times.push_back(nowMs() - start);
        simulatedMs += MS_PER_PASS;
    }
    return times;
}

// The three knots with the show's parameters and the three surfaces, recorded afresh.
double buildMeshesMs() {
    KnotMesh knotSet[3];
    for (int i = 0; i < 3; ++i)
        setUpShowKnot(knotSet[i], i);
    EnneperMesh surfaceSet[3];
    double elapsed = 0.0;
    quietly([&] {
        glFinish();
        const double start = nowMs();
        for (KnotMesh& knot : knotSet)
            knot.build();
        for (EnneperMesh& surface : surfaceSet)
            surface.build();
        glFinish();
        elapsed = nowMs() - start;
    });
    for (KnotMesh& knot : knotSet)
        glDeleteLists(knot.displayList, 1);
    for (EnneperMesh& surface : surfaceSet)
        glDeleteLists(surface.displayList, 1);
    return elapsed;
}

// The same vertices without OpenGL: the share of the build that is arithmetic.
double meshGeometryMs() {
    KnotMesh knotSet[3];
    for (int i = 0; i < 3; ++i)
        setUpShowKnot(knotSet[i], i);
    const double start = nowMs();
    std::size_t vertices = 0;
    for (const KnotMesh& knot : knotSet)
        vertices += knotVertices(knot).size();
    for (int i = 0; i < 3; ++i)
        vertices += enneperVertices(EnneperMesh{}).size();
    const double elapsed = nowMs() - start;
    if (vertices != 3 * 5040 + 3 * 384) std::fprintf(stderr, "unexpected vertex count\n");
    return elapsed;
}

double buildFontMs() {
    glFinish();
    const double start = nowMs();
    OutlineFont* built = new OutlineFont(0.11f, "Arial Black");
    glFinish();
    const double elapsed = nowMs() - start;
    // The lists stay, as the show's own do; only the metrics go.
    delete built;
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    int maxFrames = argc > 1 ? std::atoi(argv[1]) : 180;
    if (maxFrames < 1) maxFrames = 180;
    setenv("LP_NUM_THREADS", "2", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);

    platform::setTimerSource(simulatedTimer);
    bool started = false;
    quietly([&] { started = startShow(false, false); });
    if (!started) {
        std::fprintf(stderr, "bench_scenes: the show could not start (no display?)\n");
        return 1;
    }
    std::printf("renderer: %s, LP_NUM_THREADS=%s, 640x480 window\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                std::getenv("LP_NUM_THREADS"));

    const double baseline = clearAndSwapMs(300);
    std::printf("clear and swap (baseline): median %.2f ms a frame\n", baseline);

    std::vector<std::string> overBudget;
    for (int r = 0; r < TIMELINE_ROWS; ++r) {
        const TimelineRow& window = timeline[r];
        const std::vector<double> times = rowFrameTimes(window, maxFrames);
        const double m = median(times);
        std::printf("row %d  %6.1f to %6.1f s  median %6.2f ms  (%+.2f ms over the baseline, "
                    "%3zu frames)  %s\n",
                    r + 1, window.lower, window.upper, m, m - baseline, times.size(), ROW_NAMES[r]);
        if (m > 16.7) overBudget.push_back(std::to_string(r + 1));
    }
    if (overBudget.empty()) {
        std::printf("every row at or under 16.7 ms\n");
    } else {
        std::string rows;
        for (const std::string& r : overBudget)
            rows += (rows.empty() ? "" : ", ") + r;
        std::printf("over 16.7 ms: row %s\n", rows.c_str());
    }

    std::vector<double> meshTimes, geometryTimes, fontTimes;
    for (int i = 0; i < 7; ++i)
        meshTimes.push_back(buildMeshesMs());
    for (int i = 0; i < 7; ++i)
        geometryTimes.push_back(meshGeometryMs());
    for (int i = 0; i < 5; ++i)
        fontTimes.push_back(buildFontMs());
    const double meshes = median(meshTimes), font = median(fontTimes);
    std::printf("meshes (3 knots, 3 surfaces): median %.2f ms, of which %.2f ms arithmetic\n",
                meshes, median(geometryTimes));
    std::printf("font (255 glyph lists): median %.2f ms\n", font);
    std::printf("meshes and font: %.2f ms (goal under 50 ms)\n", meshes + font);

    quitRequested = 1;
    endShow(false);
    return 0;
}
