// invite-capture: the show on a simulated clock, writing chosen frames as PNG files.
//
//   invite-capture --out DIR --at T1,T2,... [--fps N] [--wav FILE]
//   invite-capture --out DIR --all [--fps N] [--wav FILE]
//
// Every frame of the real timeline runs from 0, the millisecond timer advancing 1000/N ms a
// frame (N defaults to 60). With --at, the first frame whose demoTime is at or after each Ti
// (seconds) is written as DIR/frame_MMMMMM.png, MMMMMM being Ti in whole milliseconds; with
// --all every frame is written as DIR/frame_NNNNN.png. Frames are 640 x 480 RGB, read from
// the back buffer before the swap. It asks no questions, stays windowed and plays no sound.
// With --wav, the music of the captured span is rendered through the player's own block path
// into FILE (16-bit stereo, 44,100 Hz), sample 0 being the timeline's zero, so that frames and
// sound line up in a video.
#include "app/frame_clock.h"
#include "app/show.h"
#include "app/timeline.h"
#include "music/module_source.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "platform/timer.h"
#include "scenes/show_state.h"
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
std::uint32_t simulatedTimer() {
    return static_cast<std::uint32_t>(std::floor(simulatedMs));
}

const std::int32_t AUDIO_RATE = 44100;

bool writeWav(const std::string& path, const std::vector<std::int16_t>& samples) {
    std::string temporary = path + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return false;
    auto put32 = [&](std::uint32_t v) {
        const unsigned char b[4] = {
            static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto put16 = [&](std::uint16_t v) {
        const unsigned char b[2] = {static_cast<unsigned char>(v),
                                    static_cast<unsigned char>(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    put32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(16);
    put16(1); // PCM
    put16(2);
    put32(AUDIO_RATE);
    put32(AUDIO_RATE * 4);
    put16(4);
    put16(16);
    std::fwrite("data", 1, 4, f);
    put32(dataBytes);
    for (std::int16_t v : samples)
        put16(static_cast<std::uint16_t>(v));
    bool ok = !std::ferror(f);
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

// The music from the timeline's zero to `endMs`, through the same block path the device plays.
bool renderMusic(long endMs, std::vector<std::int16_t>* out) {
    setFileCallbacks(memoryOpen, memoryClose, memoryRead, memorySeek, memoryTell);
    if (!setOutputRate(AUDIO_RATE)) return false;
    Song* song = loadSong("IDR_DATA4", nullptr);
    if (!song) {
        std::fprintf(stderr, "invite-capture: the show's module did not load: %s\n",
                     lastLoadError());
        return false;
    }
    bool ok = startPlayback(song);
    std::size_t frames = static_cast<std::size_t>(endMs) * AUDIO_RATE / 1000;
    std::vector<std::int16_t> block(static_cast<std::size_t>(soundOutput.blockFrames) * 2);
    out->clear();
    while (ok && out->size() < frames * 2) {
        std::int32_t got = renderBlock(block.data());
        if (got <= 0) {
            ok = false;
            break;
        }
        std::size_t take =
            std::min<std::size_t>(static_cast<std::size_t>(got) * 2, frames * 2 - out->size());
        out->insert(out->end(), block.begin(), block.begin() + static_cast<long>(take));
    }
    freeSong(song);
    return ok;
}

int usage(const char* why) {
    std::fprintf(stderr,
                 "invite-capture: %s\n"
                 "usage: invite-capture --out DIR (--at T1,T2,... | --all) [--fps N] [--wav FILE]\n"
                 "  --at   times in seconds, 0 to 144; writes DIR/frame_MMMMMM.png (milliseconds)\n"
                 "  --all  writes every frame as DIR/frame_NNNNN.png\n"
                 "  --fps  frames per simulated second, 1 to 1000 (default 60)\n"
                 "  --wav  also writes the music of the captured span to FILE\n",
                 why);
    return 2;
}

bool parseTimes(const std::string& list, std::vector<long>* out) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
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
    std::string wavPath;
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
        } else if (arg == "--wav") {
            const char* v = value("--wav");
            if (!v || !*v) return usage("--wav needs a file name");
            wavPath = v;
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
    long endMs = static_cast<long>(platform::milliseconds() - frameClock.startTime);
    float endedAt = demoTime;
    endShow(false);
    if (endedAt < SHOW_END) {
        std::fprintf(stderr,
                     "invite-capture: a key or a close request stopped the show at %.3f s\n",
                     static_cast<double>(endedAt));
        return 1;
    }
    if (!wavPath.empty()) {
        std::vector<std::int16_t> samples;
        if (!renderMusic(endMs, &samples) || !writeWav(wavPath, samples)) {
            std::fprintf(stderr, "invite-capture: cannot write the music to %s\n", wavPath.c_str());
            return 1;
        }
    }
    if (capture.failed) {
        std::fprintf(stderr, "invite-capture: cannot write frames into %s\n",
                     capture.outDir.c_str());
        return 1;
    }
    return 0;
}
