// invite-capture: the show on a simulated clock, writing chosen frames as PNG files.
//
//   invite-capture --out DIR --at T1,T2,... [--fps N]
//   invite-capture --out DIR --all [--fps N]
//
// Every frame of the real timeline runs from 0, the millisecond timer advancing 1000/N ms a
// frame (N defaults to 60). With --at, the first frame whose demoTime is at or after each Ti
// (seconds) is written as DIR/frame_MMMMMM.png, MMMMMM being Ti in whole milliseconds; with
// --all every frame is written as DIR/frame_NNNNN.png. Frames are 640 x 480 RGB, read from
// the back buffer before the swap. It asks no questions, stays windowed and plays no sound.
#include "app/show.h"
#include "app/timeline_state.h"
#include "app/frame_clock.h"
#include "platform/timer.h"
#include "tools/capture/png_file.h"

#include <GL/gl.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int WIDTH = 640, HEIGHT = 480;

struct Capture {
    std::string outDir;
    std::vector<long> targetsMs; // sorted, unique
    std::size_t nextTarget = 0;
    bool all = false;
    long frameIndex = 0;
    bool failed = false;
};

// The simulated clock: whole milliseconds of a frame counter advancing 1000/N ms a frame.
double simulatedMs = 0.0;
std::uint32_t simulatedTimer() { return static_cast<std::uint32_t>(std::floor(simulatedMs)); }

int usage(const char* why) {
    std::fprintf(stderr,
                 "invite-capture: %s\n"
                 "usage: invite-capture --out DIR (--at T1,T2,... | --all) [--fps N]\n"
                 "  --at   times in seconds, 0 to 144; writes DIR/frame_MMMMMM.png (milliseconds)\n"
                 "  --all  writes every frame as DIR/frame_NNNNN.png\n"
                 "  --fps  frames per simulated second, 1 to 1000 (default 60)\n",
                 why);
    return 2;
}

bool parseTimes(const std::string& list, std::vector<long>* out) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos
                                                                          : comma - start);
        if (item.empty()) return false;
        char* end = nullptr;
        errno = 0;
        double seconds = std::strtod(item.c_str(), &end);
        if (errno != 0 || *end != '\0' || !(seconds >= 0.0) || seconds > SHOW_END) return false;
        out->push_back(std::lround(seconds * 1000.0));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !out->empty();
}

RgbImage readBackBuffer() {
    RgbImage image;
    image.width = WIDTH;
    image.height = HEIGHT;
    std::vector<std::uint8_t> raw(std::size_t(WIDTH) * HEIGHT * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
    image.rgb.resize(raw.size());
    const std::size_t row = std::size_t(WIDTH) * 3;
    for (int y = 0; y < HEIGHT; ++y)
        std::memcpy(&image.rgb[y * row], &raw[(HEIGHT - 1 - y) * row], row);
    return image;
}

void beforeSwap(void* user) {
    Capture& c = *static_cast<Capture*>(user);
    long elapsedMs = static_cast<long>(platform::milliseconds() - frameClock.startTime);
    char name[64];
    if (c.all) {
        std::snprintf(name, sizeof name, "/frame_%05ld.png", c.frameIndex);
        if (!writePng(c.outDir + name, readBackBuffer(), true)) c.failed = true;
    }
    bool haveImage = false;
    RgbImage image;
    while (c.nextTarget < c.targetsMs.size() && elapsedMs >= c.targetsMs[c.nextTarget]) {
        if (!haveImage) image = readBackBuffer();
        haveImage = true;
        std::snprintf(name, sizeof name, "/frame_%06ld.png", c.targetsMs[c.nextTarget]);
        if (!writePng(c.outDir + name, image)) c.failed = true;
        ++c.nextTarget;
    }
}

} // namespace

int main(int argc, char** argv) {
    Capture capture;
    long fps = 60;
    bool haveTimes = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* option) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)option;
            return argv[++i];
        };
        if (arg == "--out") {
            const char* v = value("--out");
            if (!v || !*v) return usage("--out needs a folder");
            capture.outDir = v;
        } else if (arg == "--at") {
            const char* v = value("--at");
            if (!v || !parseTimes(v, &capture.targetsMs))
                return usage("--at needs times in seconds from 0 to 144, separated by commas");
            haveTimes = true;
        } else if (arg == "--all") {
            capture.all = true;
        } else if (arg == "--fps") {
            const char* v = value("--fps");
            char* end = nullptr;
            errno = 0;
            fps = v ? std::strtol(v, &end, 10) : 0;
            if (!v || errno != 0 || *end != '\0' || fps < 1 || fps > 1000)
                return usage("--fps needs a whole number from 1 to 1000");
        } else {
            return usage(("unknown option " + arg).c_str());
        }
    }
    if (capture.outDir.empty()) return usage("--out is missing");
    if (!haveTimes && !capture.all) return usage("give --at or --all");
    std::sort(capture.targetsMs.begin(), capture.targetsMs.end());
    capture.targetsMs.erase(std::unique(capture.targetsMs.begin(), capture.targetsMs.end()),
                            capture.targetsMs.end());

    platform::setTimerSource(simulatedTimer);
    if (!startShow(false, false)) {
        std::fprintf(stderr, "invite-capture: the window could not be opened\n");
        return 1;
    }
    const double msPerFrame = 1000.0 / static_cast<double>(fps);
    while (runPass(beforeSwap, &capture)) {
        ++capture.frameIndex;
        simulatedMs = capture.frameIndex * msPerFrame;
    }
    endShow(false);
    if (capture.failed) {
        std::fprintf(stderr, "invite-capture: cannot write frames into %s\n",
                     capture.outDir.c_str());
        return 1;
    }
    return 0;
}
