// invite.html#capture=T1,T2,...: the page's front end over the capture engine
// (app/show_capture.h), as invite-capture --at runs it: every frame of the timeline from 0 on the
// simulated clock at 60 frames a second, no questions, windowed, silent. The page takes the canvas
// as a PNG at the first frame at or after each time, and the music from the timeline's zero to the
// last time as a WAV file.
#include "app/show_capture.h"

#include <cmath>
#include <cstdint>
#include <emscripten/emscripten.h>
#include <string>
#include <vector>

namespace {

struct PageCapture {
    bool running = false;
    std::vector<std::int16_t> music;
    std::string wav;
};

PageCapture page;

void takeFrame(const CaptureFrame& frame, void*) {
    const std::vector<long>& times = captureSchedule().atMs;
    for (std::size_t t = frame.firstTime; t < frame.timeEnd; ++t)
        EM_ASM({ inviteTakeFrame($0); }, static_cast<double>(times[t]));
}

} // namespace

// Starts the capture of the `count` times (milliseconds) at `times`; 0 when the show could
// not start.
extern "C" EMSCRIPTEN_KEEPALIVE int inviteWebCaptureBegin(const double* times, int count) {
    page = PageCapture();
    CaptureSchedule schedule;
    for (int i = 0; i < count; ++i)
        schedule.atMs.push_back(std::lround(times[i]));
    if (!startCapture(schedule, false)) return 0;
    page.running = true;
    return 1;
}

// Runs up to `frames` frames; 1 while frames remain to be taken.
extern "C" EMSCRIPTEN_KEEPALIVE int inviteWebCaptureRun(int frames) {
    for (int i = 0; i < frames && page.running; ++i) {
        if (captureDone() || !captureFrame(takeFrame, nullptr)) {
            endCapture();
            page.running = false;
        }
    }
    return page.running ? 1 : 0;
}

// The music from the timeline's zero to the last time as a WAV file; its size in *bytes.
// Null when the module does not play.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* inviteWebCaptureMusic(int* bytes) {
    *bytes = 0;
    const std::vector<long>& times = captureSchedule().atMs;
    std::string why;
    page.music.clear();
    page.wav = captureWav(times.empty() ? 0 : times.back(), &page.music, &why);
    if (page.wav.empty()) return nullptr;
    *bytes = static_cast<int>(page.wav.size());
    return reinterpret_cast<const std::uint8_t*>(page.wav.data());
}
