// Frame time of each timeline row as a viewer sees it, and the time to build the meshes and
// the font.
//
//   bench_scenes
//
// The real show in its window at 640 x 480, from the timeline's zero to its end on a simulated
// clock that advances 1/60 s a pass, so every frame of every row is drawn with the angles the
// show gives it (no jumps between rows). Each pass is timed from its start to the end of its
// swap with the drawing finished. A pass counts for the last row that runs in it: from 140 to
// 143 s rows 7 and 8 both draw, and those passes are row 8's. Per row: the median, the 90th
// percentile, the worst and the first pass (the one at the cut, which also pays for whatever
// the driver prepares for that row's state), then how many passes in all took longer than a
// 60 Hz frame. Then, per 10 s of show, the frames a second a 60 Hz display would show (a pass
// takes at least one refresh, a longer one holds back the next) and the longest pass, beside
// which the web page's live figures are read. Then the meshes (the three knots and the three
// surfaces, recorded afresh) and the font are built again and timed.
//
// Needs a display. It asks for llvmpipe with LP_NUM_THREADS=2 unless the environment says
// otherwise, to match the figures we quote. It keeps to the cores it is given (taskset -c
// ...): the main thread is pinned to the first of them once the context's threads exist.
#include "app/gl_window.h"
#include "app/shader_warm_up.h"
#include "app/show.h"
#include "app/timeline.h"
#include "bench/common/timing.h"
#include "gfx/enneper_geometry.h"
#include "gfx/knot_geometry.h"
#include "gfx/outline_font.h"
#include "platform/timer.h"
#include "scenes/show_assets.h"
#include "scenes/show_state.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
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
const double FRAME_BUDGET_MS = 16.7;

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

// The cores this process may run on, as taskset gave them.
std::vector<int> givenCores() {
    std::vector<int> cores;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cores.push_back(c);
    return cores;
}

void pinThisThreadTo(int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

std::string coreList(const std::vector<int>& cores) {
    std::string text;
    for (int c : cores)
        text += (text.empty() ? "" : ",") + std::to_string(c);
    return text;
}

// The value below which `share` of the values lie (nearest rank); 0 for none.
double percentile(std::vector<double> v, double share) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    std::size_t rank = static_cast<std::size_t>(std::ceil(share * v.size()));
    return v[std::min(v.size(), std::max<std::size_t>(rank, 1)) - 1];
}

// The last row that runs at `time`, 0 to TIMELINE_ROWS - 1; -1 when none does.
int lastRowAt(float time) {
    const unsigned rows = rowsRunningAt(time);
    for (int r = TIMELINE_ROWS - 1; r >= 0; --r)
        if (rows & (1u << r)) return r;
    return -1;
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

int main() {
    setenv("LP_NUM_THREADS", "2", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const std::vector<int> cores = givenCores();
    // As the show starts: the shader warm-up's copy draws beside the run.
    startShaderWarmUp();

    platform::setTimerSource(simulatedTimer);
    bool started = false;
    quietly([&] { started = startShow(false, false); });
    if (!started) {
        std::fprintf(stderr, "bench_scenes: the show could not start (no display?)\n");
        return 1;
    }
    if (!cores.empty()) pinThisThreadTo(cores.front());
    std::printf("renderer: %s, LP_NUM_THREADS=%s, 640x480 window, cores %s (main thread on %d)\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                std::getenv("LP_NUM_THREADS"), coreList(cores).c_str(),
                cores.empty() ? -1 : cores.front());

    // The whole show, pass by pass, as the capture tool's clock runs it.
    std::vector<std::vector<double>> rowTimes(TIMELINE_ROWS);
    std::vector<std::vector<double>> spanTimes; // per 10 s of show
    for (long pass = 0;; ++pass) {
        simulatedMs = pass * MS_PER_PASS;
        const double start = nowMs();
        if (!runPass()) break;
        glFinish();
        const double elapsed = nowMs() - start;
        const int row = lastRowAt(demoTime);
        if (row >= 0) rowTimes[row].push_back(elapsed);
        const std::size_t span = static_cast<std::size_t>(std::max(0.0f, demoTime) / 10.0f);
        if (spanTimes.size() <= span) spanTimes.resize(span + 1);
        spanTimes[span].push_back(elapsed);
    }

    int over = 0, total = 0;
    for (int r = 0; r < TIMELINE_ROWS; ++r) {
        const std::vector<double>& times = rowTimes[r];
        if (times.empty()) continue;
        std::printf("row %d median %.2f p90 %.2f worst %.2f first %.2f\n", r + 1, median(times),
                    percentile(times, 0.9), *std::max_element(times.begin(), times.end()),
                    times.front());
        for (double t : times)
            if (t > FRAME_BUDGET_MS) ++over;
        total += static_cast<int>(times.size());
    }
    std::printf("frames over 16.7 ms: %d of %d\n", over, total);
    for (std::size_t span = 0; span < spanTimes.size(); ++span) {
        const std::vector<double>& times = spanTimes[span];
        if (times.empty()) continue;
        double shownMs = 0.0;
        for (double t : times)
            shownMs += std::ceil(std::max(t, 0.1) / MS_PER_PASS) * MS_PER_PASS;
        std::printf("show %zu-%zu s: %.1f frames a second at 60 Hz, worst pass %.2f ms\n",
                    span * 10, span * 10 + 10, times.size() * 1000.0 / shownMs,
                    *std::max_element(times.begin(), times.end()));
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

    quitRequested = 1;
    endShow(false);
    endShaderWarmUp();
    return 0;
}
