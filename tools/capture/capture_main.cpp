// invite-capture: the show on a simulated clock, writing chosen frames as PNG files.
//
// Every frame of the real timeline runs from 0, the millisecond timer advancing 1000/N ms a
// frame (N defaults to 60). With --at, the first frame whose demoTime is at or after each Ti
// (seconds) is written as DIR/frame_MMMMMM.png, MMMMMM being Ti in whole milliseconds; with
// --all every frame is written as DIR/frame_NNNNN.png. Frames are 640 x 480 RGB, read from
// the back buffer before the swap. It asks no questions, shows no message box, stays
// windowed, plays no sound and takes no notice of keys; the simulation stops after the last
// frame that was asked for. With --wav, the music of the captured span is rendered through
// the player's own block path into FILE (16-bit stereo, 44,100 Hz), sample 0 being the
// timeline's zero, so that frames and sound line up in a video. Every file is written
// complete or not at all (tools/common/output_file.h); SIGINT and SIGTERM end the capture,
// leaving no partial file.
#include "app/frame_clock.h"
#include "app/message_pump.h"
#include "app/show.h"
#include "app/timeline_state.h"
#include "gfx/enneper_mesh.h"
#include "music/module_source.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/png_file.h"
#include "tools/common/output_file.h"
#include "tools/common/wav_header.h"

#include <GL/gl.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int WIDTH = 640, HEIGHT = 480;
const std::int32_t AUDIO_RATE = 44100;

struct Capture {
    const CaptureOptions* options = nullptr;
    std::size_t nextTarget = 0;
    long frameIndex = 0;
    long spanEndMs = 0;  // the end of the last frame written so far
    std::string failure; // the first write error
    bool done = false;   // every frame asked for is written
};

// The simulated clock: whole milliseconds of a frame counter advancing 1000/N ms a frame.
double simulatedMs = 0.0;
std::uint32_t simulatedTimer() {
    return static_cast<std::uint32_t>(std::floor(simulatedMs));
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

// Writes the samples as a WAV file; "" on success, else the reason.
std::string writeWav(const std::string& path, const std::vector<std::int16_t>& samples) {
    tools::OutputFile out;
    if (!out.open(path)) return out.error();
    const std::string header =
        tools::wavHeader(AUDIO_RATE, static_cast<std::uint32_t>(samples.size() * 2));
    bool ok = out.write(header.data(), header.size());
    std::vector<unsigned char> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<unsigned char>(v);
        bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    ok = ok && out.write(bytes.data(), bytes.size()) && out.commit();
    return ok ? "" : out.error();
}

int usage(const std::string& why) {
    std::fprintf(stderr, "invite-capture: %s\n%s", why.c_str(), CAPTURE_USAGE);
    return 2;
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
    const CaptureOptions& o = *c.options;
    const long elapsedMs = static_cast<long>(platform::milliseconds() - frameClock.startTime);
    const long frameEndMs =
        static_cast<long>(std::floor((c.frameIndex + 1) * (1000.0 / static_cast<double>(o.fps))));
    char name[64];
    bool haveImage = false;
    RgbImage image;
    auto write = [&](const char* file, bool fast) {
        if (!haveImage) image = readBackBuffer();
        haveImage = true;
        if (!writePng(o.outDir + file, image, fast, &c.failure)) quitRequested = 1;
        c.spanEndMs = frameEndMs;
    };
    if (o.all && c.failure.empty()) {
        std::snprintf(name, sizeof name, "/frame_%05ld.png", c.frameIndex);
        write(name, true);
    }
    while (c.failure.empty() && c.nextTarget < o.targetsMs.size() &&
           elapsedMs >= o.targetsMs[c.nextTarget]) {
        std::snprintf(name, sizeof name, "/frame_%06ld.png", o.targetsMs[c.nextTarget]);
        write(name, false);
        ++c.nextTarget;
    }
    // With --all the show runs to its end; otherwise there is nothing to simulate after the
    // last time asked for.
    if (!o.all && c.nextTarget == o.targetsMs.size()) c.done = true;
}

// Makes the frames' folder where it does not exist and checks that files can be made in it;
// "" when they can, else the reason.
std::string prepareFolder(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return "cannot make the folder " + dir + ": " + error.message();
    if (!std::filesystem::is_directory(dir, error))
        return "cannot write into " + dir + ": " + std::strerror(ENOTDIR);
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return "cannot write into " + dir + ": " + std::strerror(errno);
    return "";
}

} // namespace

int main(int argc, char** argv) {
    platform::ensureStandardStreams();
    platform::installStopSignals();
    platform::setProgramName("invite-capture");
    tools::endOnStopSignal();

    CaptureOptions options;
    const std::string wrong = parseCaptureOptions(argc, argv, &options);
    if (options.help) {
        std::fputs(CAPTURE_USAGE, stdout);
        return 0;
    }
    if (!wrong.empty()) return usage(wrong);

    // Every output is checked before a minute of capturing, not after.
    std::string problem = prepareFolder(options.outDir);
    if (problem.empty() && !options.wavPath.empty())
        tools::checkWritable(options.wavPath, &problem);
    if (!problem.empty()) {
        std::fprintf(stderr, "invite-capture: %s\n", problem.c_str());
        return 1;
    }

    // A batch run: no box ever waits for an answer, keys do nothing, and an off-screen display
    // is as good as a window.
    platform::setBoxesEnabled(false);
    platform::allowOffscreenDisplay(true);
    setKeysEndShow(false);
    setVertexListing(options.listing);
    platform::setTimerSource(simulatedTimer);
    if (!startShow(false, false)) {
        const char* why = platform::lastWindowError();
        std::fprintf(stderr, "invite-capture: the window could not be opened%s%s\n",
                     *why ? ": " : "", why);
        return 1;
    }
    Capture capture;
    capture.options = &options;
    const double msPerFrame = 1000.0 / static_cast<double>(options.fps);
    while (!capture.done && runPass(beforeSwap, &capture)) {
        ++capture.frameIndex;
        simulatedMs = capture.frameIndex * msPerFrame;
    }
    const float endedAt = demoTime;
    const bool finished = capture.done || endedAt >= SHOW_END;
    endShow(false);
    std::fflush(stdout);
    if (!capture.failure.empty()) {
        std::fprintf(stderr, "invite-capture: %s\n", capture.failure.c_str());
        return 1;
    }
    if (!finished) {
        std::fprintf(stderr, "invite-capture: a close request stopped the show at %.3f s\n",
                     static_cast<double>(endedAt));
        return 1;
    }
    if (!options.wavPath.empty()) {
        std::vector<std::int16_t> samples;
        if (!renderMusic(capture.spanEndMs, &samples)) {
            std::fprintf(stderr, "invite-capture: cannot write %s: the music did not render\n",
                         options.wavPath.c_str());
            return 1;
        }
        const std::string why = writeWav(options.wavPath, samples);
        if (!why.empty()) {
            std::fprintf(stderr, "invite-capture: %s\n", why.c_str());
            return 1;
        }
    }
    return 0;
}
