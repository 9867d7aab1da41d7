// invite.html#capture=T1,T2,...: the page's front end over the capture engine
// (app/show_capture.h), as invite-capture --at runs it: the times read by the same rules, every
// frame of the timeline from 0 on the simulated clock at 60 frames a second, no questions,
// windowed, silent. The page takes the canvas as a PNG at the first frame at or after each time,
// and the music from the timeline's zero to the last time as a WAV file.
#include "app/show_capture.h"

#include <cstdint>
#include <cstdio>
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

// The list as the message shows it: a control character that the address decoded (a NUL
// from %00 among them) as the address writes it.
std::string shownList(const std::string& list) {
    std::string shown;
    for (const char c : list) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace

// Starts the capture of the times in the `length` bytes at `list` ("T1,T2,..." in seconds),
// which may hold a NUL: the whole list is read, as invite-capture reads --at, so that a NUL
// cannot cut it short. "" when it runs, else why not: the list is not such times, or the show
// could not start.
extern "C" EMSCRIPTEN_KEEPALIVE const char* inviteWebCaptureBegin(const char* list, int length) {
    page = PageCapture();
    CaptureSchedule schedule;
    const std::string times(list, static_cast<std::size_t>(length > 0 ? length : 0));
    if (!parseCaptureTimes(times, &schedule.atMs)) {
        page.error = "#capture=" + shownList(times) + ": " + CAPTURE_TIMES_RULE;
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
