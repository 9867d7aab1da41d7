/*
 * Steps the show through a grid of simulated frames and tells a caller's hook which wanted times
 * and span each frame meets. startCapture turns the schedule into a plan and replaces the timer
 * before the show starts; each captureFrame then makes one pass, whose callback before the swap
 * describes the frame, and moves the frame index and the clock on only afterwards. That state is
 * shared by the whole file, so one capture runs at a time. The music functions at the end use none
 * of it.
 */
#include "app/show_capture.h"

#include "app/message_pump.h"
#include "app/show.h"
#include "app/show_music.h"
#include "app/timeline.h"
#include "gfx/enneper_mesh.h"
#include "music/offline_render.h"
#include "music/wav_file.h"
#include "music/xm_loader.h"
#include "platform/dialogs.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "scenes/frame_clock.h"
#include "text/numbers.h"

#include <algorithm>
#include <cmath>

const char* const CAPTURE_TIMES_RULE = "give times in seconds from 0 to 144, separated by commas";

bool parseCaptureTimes(const std::string& list, std::vector<long>* ms) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double seconds = 0;
        // The negated comparison also turns away a NaN, which a plain seconds < 0.0 would let
        // through. Items accepted before a bad one stay in ms.
        if (!parseNumber(item, &seconds) || !(seconds >= 0.0) || seconds > SHOW_END) return false;
        ms->push_back(std::lround(seconds * 1000.0));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !ms->empty();
}

long captureFrameMs(long frame, double msPerFrame) {
    return static_cast<long>(std::floor(frame * msPerFrame));
}

long firstFrameAt(long ms, double msPerFrame) {
    // The quotient is only an estimate, and the loops settle it against the whole milliseconds the
    // clock shows. At 60 frames a second, 17 ms gives frame 1, which starts at 16, so the answer
    // becomes frame 2, at 33.
    long frame = static_cast<long>(ms / msPerFrame);
    while (frame > 0 && captureFrameMs(frame - 1, msPerFrame) >= ms)
        --frame;
    while (captureFrameMs(frame, msPerFrame) < ms)
        ++frame;
    return frame;
}

std::int64_t frameSample(long frame, long fps) {
    // Widened before the product, and worked out from the frame number so that no rounding adds
    // up: frame 60 at 60 a second is exactly SHOW_RATE.
    return static_cast<std::int64_t>(frame) * SHOW_RATE / fps;
}

namespace {

CapturePlan planCapture(const CaptureSchedule& schedule) {
    CapturePlan plan;
    plan.msPerFrame = 1000.0 / static_cast<double>(schedule.fps);
    if (schedule.all)
        plan.passes = firstFrameAt(static_cast<long>(SHOW_END * 1000), plan.msPerFrame) + 1;
    // back() is the latest time only because startCapture has sorted the list. The + 1 turns a
    // frame's index into a count; spanEnd below is already exclusive and needs none.
    if (!schedule.atMs.empty())
        plan.passes =
            std::max(plan.passes, firstFrameAt(schedule.atMs.back(), plan.msPerFrame) + 1);
    if (schedule.span) {
        plan.spanFirst = firstFrameAt(schedule.fromMs, plan.msPerFrame);
        plan.spanEnd = firstFrameAt(schedule.toMs, plan.msPerFrame);
        plan.passes = std::max(plan.passes, plan.spanEnd);
    }
    return plan;
}

struct Capture {
    CaptureSchedule schedule;
    CapturePlan plan;
    std::size_t nextTime = 0; // the first time of schedule.atMs not yet reached
    long frameIndex = 0;      // the next frame to run
    CaptureHook hook = nullptr;
    void* user = nullptr;
};

Capture capture;

// The simulated clock: whole milliseconds of a frame counter.
double simulatedMs = 0.0;
// Floors the same product as captureFrameMs, so the timer agrees with the plan's frame starts.
std::uint32_t simulatedTimer() {
    return static_cast<std::uint32_t>(std::floor(simulatedMs));
}

void beforeSwap(void*) {
    Capture& c = capture;
    CaptureFrame frame;
    frame.index = c.frameIndex;
    frame.elapsedMs = static_cast<long>(platform::milliseconds() - frameClock.startTime);
    frame.endMs = captureFrameMs(c.frameIndex + 1, c.plan.msPerFrame);
    frame.firstTime = c.nextTime;
    const std::vector<long>& times = c.schedule.atMs;
    // One frame can take several times: at 60 frames a second, 5 and 10 ms both fall to frame 1,
    // at 16 ms.
    while (c.nextTime < times.size() && frame.elapsedMs >= times[c.nextTime])
        ++c.nextTime;
    frame.timeEnd = c.nextTime;
    frame.inSpan =
        c.schedule.span && c.frameIndex >= c.plan.spanFirst && c.frameIndex < c.plan.spanEnd;
    if (c.hook) c.hook(frame, c.user);
}

} // namespace

bool startCapture(const CaptureSchedule& schedule, bool listing) {
    capture = Capture();
    capture.schedule = schedule;
    std::vector<long>& times = capture.schedule.atMs;
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    capture.plan = planCapture(capture.schedule);
    simulatedMs = 0.0;
    // A batch run: no box ever waits for an answer, keys do nothing, and an off-screen display
    // is as good as a window.
    platform::setBoxesEnabled(false);
    platform::allowOffscreenDisplay(true);
    setKeysEndShow(false);
    setVertexListing(listing);
    platform::setTimerSource(simulatedTimer);
    // A quit left from an earlier run would make the first runPass return false.
    quitRequested = 0;
    return startShow(false, false);
}

const CaptureSchedule& captureSchedule() {
    return capture.schedule;
}

const CapturePlan& capturePlan() {
    return capture.plan;
}

bool captureFrame(CaptureHook hook, void* user) {
    capture.hook = hook;
    capture.user = user;
    if (!runPass(beforeSwap, nullptr)) return false;
    ++capture.frameIndex;
    // Multiplied afresh rather than added to, so rounding errors do not build up over a long
    // capture.
    simulatedMs = capture.frameIndex * capture.plan.msPerFrame;
    return true;
}

bool captureDone() {
    return capture.frameIndex >= capture.plan.passes;
}

long capturedFrames() {
    return capture.frameIndex;
}

void endCapture() {
    endShow(false);
}

bool renderCaptureMusic(std::int64_t frames, std::vector<std::int16_t>* out, std::string* why) {
    // The capture's show starts without music, so the module has not been installed by loadMusic.
    installShowModule();
    Song* song = loadSong(MODULE_RESOURCE_NAME, nullptr);
    if (!song) {
        *why = std::string("the show's module did not load: ") + lastLoadError();
        return false;
    }
    out->clear();
    out->reserve(static_cast<std::size_t>(frames) * 2);
    const std::int64_t written =
        renderSong(song, SHOW_RATE, frames, false, [out](const std::int16_t* pcm, std::int32_t n) {
            out->insert(out->end(), pcm, pcm + std::size_t(n) * 2);
        });
    // Released before the count is checked, so a short render frees the song too.
    freeSong(song);
    if (written != frames) *why = "the music did not render";
    return written == frames;
}

std::string captureWav(long endMs, std::vector<std::int16_t>* music, std::string* why) {
    // In 64 bits: the product overflows the 32-bit size of WebAssembly.
    const std::int64_t frames = static_cast<std::int64_t>(endMs) * SHOW_RATE / 1000;
    // Samples from an earlier call are reused when there are enough; the loop below ignores any
    // surplus.
    if (music->size() < static_cast<std::size_t>(frames) * 2 &&
        !renderCaptureMusic(frames, music, why))
        return "";
    std::string wav = wavHeader(SHOW_RATE, static_cast<std::uint32_t>(frames * 4));
    wav.reserve(wav.size() + static_cast<std::size_t>(frames) * 4);
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * 2; ++i) {
        // Unsigned before the shift, then low byte first as WAV requires: -2 becomes 0xFFFE,
        // written FE FF.
        const auto value = static_cast<std::uint16_t>((*music)[i]);
        wav += static_cast<char>(value & 0xFF);
        wav += static_cast<char>(value >> 8);
    }
    return wav;
}
