// invite-capture: the show on a simulated clock, writing chosen frames as PNG files, or the
// whole show (or a span of it) as one video with its music.
//
// A front end over the capture engine (app/show_capture.h), which runs every frame of the
// real timeline from 0 on a simulated clock, 1000/N ms a frame (N defaults to 60). With --at, the
// first frame whose demoTime is at or after each Ti (seconds) is written as DIR/frame_MMMMMM.png,
// MMMMMM being Ti in whole milliseconds; with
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
#include "app/show_capture.h"
#include "app/show_music.h"
#include "app/timeline.h"
#include "gfx/read_back.h"
#include "platform/process.h"
#include "platform/window.h"
#include "scenes/show_state.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/offscreen_target.h"
#include "tools/capture/png_file.h"
#include "tools/capture/progress_line.h"
#include "tools/capture/video_encoder.h"
#include "tools/common/output_file.h"
#include "tools/common/version.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int WINDOW_WIDTH = 640, WINDOW_HEIGHT = 480;

// What the front end keeps across the frames of a run.
struct Capture {
    const CaptureOptions* options = nullptr;
    OffscreenTarget* target = nullptr; // null: the window's back buffer
    VideoEncoder* video = nullptr;
    const std::vector<std::int16_t>* music = nullptr; // from the timeline's zero
    ProgressLine* progress = nullptr;

    long pngsWritten = 0;
    long spanEndMs = 0;               // the end of the last frame written so far
    std::string failure;              // the first write error
    std::vector<std::uint8_t> pixels; // RGBA, rows bottom first
};

// Writes the music from the timeline's zero to `endMs` as a WAV file; "" on success, else the
// reason.
std::string writeWav(const std::string& path, long endMs, std::vector<std::int16_t>* music) {
    std::string why;
    const std::string wav = captureWav(endMs, music, &why);
    if (wav.empty()) return "cannot write " + path + ": " + why;
    tools::OutputFile out;
    if (!out.open(path)) return out.error();
    const bool ok = out.write(wav.data(), wav.size()) && out.commit();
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

void takeFrame(const CaptureFrame& frame, void* user) {
    Capture& c = *static_cast<Capture*>(user);
    const CaptureOptions& o = *c.options;
    const long k = frame.index;
    if (c.target) {
        // A size event of the window would have drawn this frame at the window's size.
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        if (viewport[2] != o.width || viewport[3] != o.height) {
            c.failure = "the window changed the drawing size during the capture";
            quitRequested = 1;
        }
    }
    const bool pending = frame.timeEnd > frame.firstTime;
    const bool inVideo = c.video && frame.inSpan;
    if (c.failure.empty() && (o.all || pending || inVideo)) {
        readFrame(c);
        c.spanEndMs = frame.endMs;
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
    for (std::size_t t = frame.firstTime; t < frame.timeEnd && c.failure.empty(); ++t) {
        std::snprintf(name, sizeof name, "/frame_%06ld.png", captureSchedule().atMs[t]);
        write(name, false);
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
    c.progress->update(k + 1, frame.elapsedMs / 1000.0);
}

// The display gone in the middle of the capture: nothing may touch it again, so the capture
// ends here, leaving no temporary behind.
[[noreturn]] void displayLostDuringTheCapture(const char* why) {
    std::fprintf(stderr, "invite-capture: the display was lost during the capture (%s)\n", why);
    tools::removeTemporaries();
    std::_Exit(1);
}

// Why the listing could not all be written on standard output (its reader went away, a full
// disk), or "" when it could.
std::string listingFailure() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return "";
    return std::string("cannot write the listing on standard output: ") +
           (errno != 0 ? std::strerror(errno) : "write error");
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
        std::fputs(tools::manualText("invite-capture", 1).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(tools::versionText("invite-capture").c_str(), stdout);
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
    if (problem.empty() && options.listing && platform::standardOutputWasClosed())
        problem = "--listing: standard output is closed";
    if (!problem.empty()) return refuse(problem);

    CaptureSchedule schedule;
    schedule.fps = options.fps;
    schedule.atMs = options.targetsMs;
    schedule.all = options.all;
    schedule.span = !options.videoPath.empty();
    schedule.fromMs = options.fromMs;
    schedule.toMs = options.toMs;

    Capture capture;
    capture.options = &options;
    platform::onDisplayLost(displayLostDuringTheCapture);
    if (!startCapture(schedule, options.listing)) {
        const char* why = platform::lastWindowError();
        std::fprintf(stderr, "invite-capture: the window could not be opened%s%s\n",
                     *why ? ": " : "", why);
        return 1;
    }
    // The listing is written while the show starts.
    if (options.listing && !(problem = listingFailure()).empty()) {
        endCapture();
        std::fprintf(stderr, "invite-capture: %s\n", problem.c_str());
        return 1;
    }
    const CapturePlan& plan = capturePlan();
    OffscreenTarget offscreen;
    if (options.width != WINDOW_WIDTH || options.height != WINDOW_HEIGHT) {
        if (!offscreen.create(options.width, options.height, &problem)) {
            endCapture();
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
        if (!renderCaptureMusic(frameSample(plan.passes + 1, options.fps), &music, &problem)) {
            endCapture();
            std::fprintf(stderr, "invite-capture: %s\n", problem.c_str());
            return 1;
        }
        if (!video.open(options.videoPath, format, options.width, options.height,
                        static_cast<int>(options.fps), options.crf, SHOW_RATE)) {
            endCapture();
            std::fprintf(stderr, "invite-capture: %s\n", video.error().c_str());
            return 1;
        }
        capture.video = &video;
        capture.music = &music;
    }

    ProgressLine progress(plan.passes);
    capture.progress = &progress;
    for (;;) {
        if (capture.target) capture.target->bind();
        if (!captureFrame(takeFrame, &capture) || captureDone()) break;
    }
    progress.finish();
    const float endedAt = demoTime;
    const bool finished = captureDone();
    endCapture();
    if (options.listing && capture.failure.empty()) capture.failure = listingFailure();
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
        const long frames = plan.spanEnd - plan.spanFirst;
        std::error_code error;
        const auto bytes = std::filesystem::file_size(options.videoPath, error);
        std::fprintf(stderr,
                     "invite-capture: wrote %s: %.3f s from %.3f s, %ld frames at %dx%d, %ld fps, "
                     "%s, in %s (%.1f frames a second)\n",
                     options.videoPath.c_str(), frames / static_cast<double>(options.fps),
                     plan.spanFirst / static_cast<double>(options.fps), frames, options.width,
                     options.height, options.fps,
                     error ? "size unknown" : sizeText(static_cast<long long>(bytes)).c_str(),
                     clockText(seconds).c_str(), plan.passes / std::max(seconds, 1e-3));
    }
    if (capture.pngsWritten > 0)
        std::fprintf(stderr, "invite-capture: wrote %ld frame%s into %s in %s\n",
                     capture.pngsWritten, capture.pngsWritten == 1 ? "" : "s",
                     options.outDir.c_str(), clockText(seconds).c_str());
    if (!options.wavPath.empty()) {
        const std::string why = writeWav(options.wavPath, capture.spanEndMs, &music);
        if (!why.empty()) {
            std::fprintf(stderr, "invite-capture: %s\n", why.c_str());
            return 1;
        }
    }
    return 0;
}
