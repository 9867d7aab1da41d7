// invite-capture: the show on a simulated clock, writing chosen frames as PNG files, or the
// whole show (or a span of it) as one video with its music.
//
// Every frame of the real timeline runs from 0, the millisecond timer advancing 1000/N ms a
// frame (N defaults to 60). With --at, the first frame whose demoTime is at or after each Ti
// (seconds) is written as DIR/frame_MMMMMM.png, MMMMMM being Ti in whole milliseconds; with
// --all every frame is written as DIR/frame_NNNNN.png. With --video, the frames from --from to
// --to go straight from the read-back to the encoder, with the music of the same span. Frames
// are 640 x 480 RGB read from the back buffer before the swap, or drawn at --size into an
// off-screen framebuffer (offscreen_target.h). It asks no questions, shows no message box,
// stays windowed, plays no sound and takes no notice of keys; the simulation stops after the
// last frame that was asked for. With --wav, the music of the captured span is rendered
// through the player's own block path into FILE (16-bit stereo, 44,100 Hz), sample 0 being
// the timeline's zero, so that frames and sound line up; the video's sound is the same render.
// Every file is written complete or not at all (tools/common/output_file.h); SIGINT and
// SIGTERM end the capture, leaving no partial file.
#include "app/message_pump.h"
#include "app/show.h"
#include "app/show_music.h"
#include "app/timeline.h"
#include "gfx/enneper_mesh.h"
#include "gfx/read_back.h"
#include "music/offline_render.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "scenes/show_state.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/offscreen_target.h"
#include "tools/capture/png_file.h"
#include "tools/capture/progress_line.h"
#include "tools/capture/video_encoder.h"
#include "tools/common/output_file.h"
#include "tools/common/wav_file.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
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

const int WINDOW_WIDTH = 640, WINDOW_HEIGHT = 480;
const std::int32_t AUDIO_RATE = SHOW_RATE;

struct Capture {
    const CaptureOptions* options = nullptr;
    double msPerFrame = 0;
    long passes = 0;     // the frames to simulate: the last one asked for is passes - 1
    long videoFirst = 0; // the video's frames: [videoFirst, videoEnd)
    long videoEnd = 0;
    OffscreenTarget* target = nullptr; // null: the window's back buffer
    VideoEncoder* video = nullptr;
    const std::vector<std::int16_t>* music = nullptr; // from the timeline's zero
    ProgressLine* progress = nullptr;

    std::size_t nextTarget = 0;
    long frameIndex = 0;
    long pngsWritten = 0;
    long spanEndMs = 0;               // the end of the last frame written so far
    std::string failure;              // the first write error
    std::vector<std::uint8_t> pixels; // RGBA, rows bottom first
};

// The simulated clock: whole milliseconds of a frame counter advancing 1000/N ms a frame.
double simulatedMs = 0.0;
std::uint32_t simulatedTimer() {
    return static_cast<std::uint32_t>(std::floor(simulatedMs));
}

long frameMs(long frame, double msPerFrame) {
    return static_cast<long>(std::floor(frame * msPerFrame));
}

// The first frame that starts at or after `ms`.
long firstFrameAt(long ms, double msPerFrame) {
    long frame = static_cast<long>(ms / msPerFrame);
    while (frame > 0 && frameMs(frame - 1, msPerFrame) >= ms)
        --frame;
    while (frameMs(frame, msPerFrame) < ms)
        ++frame;
    return frame;
}

// The music's first sample of frame `frame`, at `fps` frames a second.
std::int64_t frameSample(long frame, long fps) {
    return static_cast<std::int64_t>(frame) * AUDIO_RATE / fps;
}

// `frames` stereo frames of the music from the timeline's zero, through the same block path
// the device plays.
bool renderMusic(std::int64_t frames, std::vector<std::int16_t>* out) {
    installShowModule();
    Song* song = loadSong(MODULE_RESOURCE_NAME, nullptr);
    if (!song) {
        std::fprintf(stderr, "invite-capture: the show's module did not load: %s\n",
                     lastLoadError());
        return false;
    }
    out->clear();
    out->reserve(static_cast<std::size_t>(frames) * 2);
    const std::int64_t written =
        renderSong(song, AUDIO_RATE, frames, false, [out](const int16_t* pcm, int32_t n) {
            out->insert(out->end(), pcm, pcm + std::size_t(n) * 2);
        });
    freeSong(song);
    return written == frames;
}

// Writes the first `frames` stereo frames as a WAV file; "" on success, else the reason.
std::string writeWav(const std::string& path, const std::vector<std::int16_t>& samples,
                     std::size_t frames) {
    tools::OutputFile out;
    if (!out.open(path)) return out.error();
    const std::string header = tools::wavHeader(AUDIO_RATE, static_cast<std::uint32_t>(frames * 4));
    bool ok = out.write(header.data(), header.size());
    std::vector<unsigned char> bytes(frames * 4);
    for (std::size_t i = 0; i < frames * 2; ++i) {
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

// A problem with what was asked for, found before anything was captured.
int refuse(const std::string& why) {
    std::fprintf(stderr, "invite-capture: %s\n", why.c_str());
    return 2;
}

// The frame just drawn, RGBA with its rows bottom first, from wherever it was drawn.
void readFrame(Capture& c) {
    const CaptureOptions& o = *c.options;
    readBackRgba(o.width, o.height, c.target ? GL_COLOR_ATTACHMENT0 : GL_BACK, &c.pixels);
}

RgbImage pngImage(const Capture& c) {
    const CaptureOptions& o = *c.options;
    RgbImage image;
    image.width = o.width;
    image.height = o.height;
    image.rgb = rgbTopDown(c.pixels, o.width, o.height);
    return image;
}

void beforeSwap(void* user) {
    Capture& c = *static_cast<Capture*>(user);
    const CaptureOptions& o = *c.options;
    const long k = c.frameIndex;
    const long elapsedMs = static_cast<long>(platform::milliseconds() - frameClock.startTime);
    const long frameEndMs = frameMs(k + 1, c.msPerFrame);
    if (c.target) {
        // A size event of the window would have drawn this frame at the window's size.
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        if (viewport[2] != o.width || viewport[3] != o.height) {
            c.failure = "the window changed the drawing size during the capture";
            quitRequested = 1;
        }
    }
    const bool pending =
        c.nextTarget < o.targetsMs.size() && elapsedMs >= o.targetsMs[c.nextTarget];
    const bool inVideo = c.video && k >= c.videoFirst && k < c.videoEnd;
    if (c.failure.empty() && (o.all || pending || inVideo)) {
        readFrame(c);
        c.spanEndMs = frameEndMs;
    }
    bool haveImage = false;
    RgbImage image;
    char name[64];
    auto write = [&](const char* file, bool fast) {
        if (!haveImage) image = pngImage(c);
        haveImage = true;
        if (!writePng(o.outDir + file, image, fast, &c.failure)) quitRequested = 1;
        ++c.pngsWritten;
    };
    if (o.all && c.failure.empty()) {
        std::snprintf(name, sizeof name, "/frame_%05ld.png", k);
        write(name, true);
    }
    while (c.failure.empty() && c.nextTarget < o.targetsMs.size() &&
           elapsedMs >= o.targetsMs[c.nextTarget]) {
        std::snprintf(name, sizeof name, "/frame_%06ld.png", o.targetsMs[c.nextTarget]);
        write(name, false);
        ++c.nextTarget;
    }
    if (inVideo && c.failure.empty()) {
        // The frame, then the music that plays while it is shown.
        const std::int64_t from = frameSample(k, o.fps), to = frameSample(k + 1, o.fps);
        if (!c.video->addFrame(c.pixels.data()) ||
            !c.video->addAudio(c.music->data() + from * 2, static_cast<int>(to - from))) {
            c.failure = c.video->error();
            quitRequested = 1;
        }
    }
    if (c.target) c.target->unbind(WINDOW_WIDTH, WINDOW_HEIGHT);
    c.progress->update(k + 1, elapsedMs / 1000.0);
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
    VideoFormat format;
    std::string problem;
    if (!options.videoPath.empty()) {
        if (!videoFormatFor(options.videoPath, &format, &problem)) return refuse(problem);
        if (options.crf < 0) options.crf = format.defaultCrf;
        if (options.crf > format.largestCrf)
            return refuse("--crf " + std::to_string(options.crf) + ": " + format.videoCodec +
                          " takes 0 to " + std::to_string(format.largestCrf));
        if (!tools::checkWritable(options.videoPath, &problem)) return refuse(problem);
    }
    if (!options.outDir.empty()) problem = prepareFolder(options.outDir);
    if (problem.empty() && !options.wavPath.empty())
        tools::checkWritable(options.wavPath, &problem);
    if (!problem.empty()) return refuse(problem);

    Capture capture;
    capture.options = &options;
    capture.msPerFrame = 1000.0 / static_cast<double>(options.fps);
    const double msPerFrame = capture.msPerFrame;
    if (options.all)
        capture.passes = firstFrameAt(static_cast<long>(SHOW_END * 1000), msPerFrame) + 1;
    if (!options.targetsMs.empty())
        capture.passes =
            std::max(capture.passes, firstFrameAt(options.targetsMs.back(), msPerFrame) + 1);
    if (!options.videoPath.empty()) {
        capture.videoFirst = firstFrameAt(options.fromMs, msPerFrame);
        capture.videoEnd = firstFrameAt(options.toMs, msPerFrame);
        capture.passes = std::max(capture.passes, capture.videoEnd);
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
    OffscreenTarget offscreen;
    if (options.width != WINDOW_WIDTH || options.height != WINDOW_HEIGHT) {
        if (!offscreen.create(options.width, options.height, &problem)) {
            endShow(false);
            return refuse("--size " + std::to_string(options.width) + "x" +
                          std::to_string(options.height) + ": " + problem);
        }
        capture.target = &offscreen;
        // The window's start-up events (its first size among them) are taken now, so that
        // none of them puts the window's viewport back in the middle of the capture.
        for (int i = 0; i < 64; ++i)
            pumpMessages();
    }

    std::vector<std::int16_t> music;
    VideoEncoder video;
    if (!options.videoPath.empty()) {
        if (!renderMusic(frameSample(capture.passes + 1, options.fps), &music)) {
            endShow(false);
            std::fprintf(stderr, "invite-capture: the music did not render\n");
            return 1;
        }
        if (!video.open(options.videoPath, format, options.width, options.height,
                        static_cast<int>(options.fps), options.crf, AUDIO_RATE)) {
            endShow(false);
            std::fprintf(stderr, "invite-capture: %s\n", video.error().c_str());
            return 1;
        }
        capture.video = &video;
        capture.music = &music;
    }

    ProgressLine progress(capture.passes);
    capture.progress = &progress;
    for (;;) {
        if (capture.target) capture.target->bind();
        if (!runPass(beforeSwap, &capture)) break;
        ++capture.frameIndex;
        simulatedMs = capture.frameIndex * msPerFrame;
        if (capture.frameIndex >= capture.passes) break;
    }
    progress.finish();
    const float endedAt = demoTime;
    const bool finished = capture.frameIndex >= capture.passes;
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
    const double seconds = progress.elapsed();
    if (capture.video) {
        if (!video.finish()) {
            std::fprintf(stderr, "invite-capture: %s\n", video.error().c_str());
            return 1;
        }
        const long frames = capture.videoEnd - capture.videoFirst;
        std::error_code error;
        const auto bytes = std::filesystem::file_size(options.videoPath, error);
        std::fprintf(stderr,
                     "invite-capture: wrote %s: %.3f s from %.3f s, %ld frames at %dx%d, %ld fps, "
                     "%s, in %s (%.1f frames a second)\n",
                     options.videoPath.c_str(), frames / static_cast<double>(options.fps),
                     capture.videoFirst / static_cast<double>(options.fps), frames, options.width,
                     options.height, options.fps,
                     error ? "size unknown" : sizeText(static_cast<long long>(bytes)).c_str(),
                     clockText(seconds).c_str(), capture.passes / std::max(seconds, 1e-3));
    }
    if (capture.pngsWritten > 0)
        std::fprintf(stderr, "invite-capture: wrote %ld frame%s into %s in %s\n",
                     capture.pngsWritten, capture.pngsWritten == 1 ? "" : "s",
                     options.outDir.c_str(), clockText(seconds).c_str());
    if (!options.wavPath.empty()) {
        const std::size_t frames = static_cast<std::size_t>(capture.spanEndMs) * AUDIO_RATE / 1000;
        if (music.size() < frames * 2 && !renderMusic(static_cast<std::int64_t>(frames), &music)) {
            std::fprintf(stderr, "invite-capture: cannot write %s: the music did not render\n",
                         options.wavPath.c_str());
            return 1;
        }
        const std::string why = writeWav(options.wavPath, music, frames);
        if (!why.empty()) {
            std::fprintf(stderr, "invite-capture: %s\n", why.c_str());
            return 1;
        }
    }
    return 0;
}
