// invite.html#capture=T1,T2,...: the page's front end over the capture engine
// (app/show_capture.h), as invite-capture --at runs it: the times read by the same rules, every
// frame of the timeline from 0 on the simulated clock at 60 frames a second, no questions,
// windowed, silent. The page takes the canvas as a PNG at the first frame at or after each time,
// and the music from the timeline's zero to the last time as a WAV file.
#include "app/show_capture.h"

#include <cstdint>
#include <emscripten/emscripten.h>
#include <string>
#include <vector>

namespace {

struct PageCapture {
    bool running = false;
    std::string error;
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

// Starts the capture of the times in `list` ("T1,T2,..." in seconds). "" when it runs, else
// why not: the list is not such times, or the show could not start.
extern "C" EMSCRIPTEN_KEEPALIVE const char* inviteWebCaptureBegin(const char* list) {
    page = PageCapture();
    CaptureSchedule schedule;
    if (!parseCaptureTimes(list, &schedule.atMs)) {
        page.error = std::string("#capture=") + list + ": " + CAPTURE_TIMES_RULE;
        return page.error.c_str();
    }
    if (!startCapture(schedule, false)) {
        page.error = "the show did not start";
        return page.error.c_str();
    }
    page.running = true;
    return "";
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
