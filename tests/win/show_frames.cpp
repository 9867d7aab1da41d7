// The Windows show on a simulated clock: the real start-up (windowed, without music), every
// pass of the real timeline from 0 to its end with the millisecond timer advancing 1000/FPS ms
// a pass, and at each chosen time the back buffer read before the swap, written as
// OUT/frame_MMMMMM.ppm (MMMMMM the time in milliseconds, top row first).
//
// Usage: show_frames OUT FPS T1,T2,...   (times in seconds)
//
// Prints one line per frame written, with the GL errors and matrix stack depths seen so far.
// Exit code 0 when the timeline ran to its end, every frame was written and no pass left a GL
// error or an unbalanced matrix stack; 1 otherwise.
#include "app/show.h"
#include "app/timeline.h"
#include "gfx/read_back.h"
#include "platform/timer.h"
#include "scenes/frame_clock.h"
#include "scenes/show_state.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int WIDTH = 640, HEIGHT = 480;

double simulatedMs = 0.0;
std::uint32_t simulatedTimer() {
    return static_cast<std::uint32_t>(std::floor(simulatedMs));
}

struct Frames {
    std::string out;
    std::vector<long> targetsMs;
    std::size_t next = 0;
    int glErrors = 0;
    int unbalancedPasses = 0;
    bool writeFailed = false;
};

bool writePpm(const std::string& path) {
    std::vector<std::uint8_t> rgba;
    readBackRgba(WIDTH, HEIGHT, GL_BACK, &rgba);
    const std::vector<std::uint8_t> rgb = rgbTopDown(rgba, WIDTH, HEIGHT);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", WIDTH, HEIGHT);
    std::fwrite(rgb.data(), 1, rgb.size(), f);
    return std::fclose(f) == 0;
}

void beforeSwap(void* user) {
    Frames& f = *static_cast<Frames*>(user);
    while (glGetError() != GL_NO_ERROR)
        ++f.glErrors;
    GLint modelView = 0, projection = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelView);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projection);
    if (modelView != 1 || projection != 1) ++f.unbalancedPasses;
    const long elapsedMs = static_cast<long>(platform::milliseconds() - frameClock.startTime);
    bool written = false;
    while (f.next < f.targetsMs.size() && elapsedMs >= f.targetsMs[f.next]) {
        if (!written) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%06ld.ppm", f.targetsMs[f.next]);
            if (!writePpm(f.out + name)) f.writeFailed = true;
            std::printf("frame at %.3f s for %.3f s: %d GL errors, %d unbalanced passes so far\n",
                        elapsedMs / 1000.0, f.targetsMs[f.next] / 1000.0, f.glErrors,
                        f.unbalancedPasses);
            written = true;
        }
        ++f.next;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: show_frames OUT FPS T1,T2,...\n");
        return 2;
    }
    Frames frames;
    frames.out = argv[1];
    const long fps = std::strtol(argv[2], nullptr, 10);
    if (fps < 1 || fps > 1000) {
        std::fprintf(stderr, "show_frames: FPS must be 1 to 1000\n");
        return 2;
    }
    for (const char* p = argv[3]; *p;) {
        char* end = nullptr;
        frames.targetsMs.push_back(std::lround(std::strtod(p, &end) * 1000.0));
        if (end == p) return 2;
        p = *end == ',' ? end + 1 : end;
    }

    platform::setTimerSource(simulatedTimer);
    if (!startShow(false, false)) {
        std::printf("the window could not be opened\n");
        return 1;
    }
    long pass = 0;
    const double msPerFrame = 1000.0 / double(fps);
    while (runPass(beforeSwap, &frames))
        simulatedMs = double(++pass) * msPerFrame;
    const float endedAt = demoTime;
    endShow(false);
    std::printf("%ld passes, ended at %.3f s, %d GL errors, %d unbalanced passes\n", pass,
                double(endedAt), frames.glErrors, frames.unbalancedPasses);
    const bool ok = endedAt >= SHOW_END && !frames.writeFailed && frames.glErrors == 0 &&
                    frames.unbalancedPasses == 0 && frames.next == frames.targetsMs.size();
    return ok ? 0 : 1;
}
