// invite.html#capture=T1,T2,...: the show on a simulated clock, as invite-capture --at runs
// it: every frame of the timeline from 0, the millisecond timer advancing 1000/60 ms a frame,
// no questions, windowed, silent. The page takes the canvas as a PNG at the first frame at or
// after each time, and the music from the timeline's zero to the last time, rendered through
// the player's own block path (16-bit stereo at 44,100 Hz), as a WAV file.
#include "app/show.h"
#include "app/show_music.h"
#include "app/timeline.h"
#include "gfx/enneper_mesh.h"
#include "music/offline_render.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "platform/timer.h"
#include "scenes/show_state.h"
#include "tools/common/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <emscripten/emscripten.h>
#include <string>
#include <vector>

namespace {

const double MS_PER_FRAME = 1000.0 / 60.0;
const std::int32_t AUDIO_RATE = SHOW_RATE;

struct Capture {
    std::vector<long> targetsMs; // sorted, unique
    std::size_t nextTarget = 0;
    long frameIndex = 0;
    bool running = false;
    std::vector<std::uint8_t> wav;
};

Capture capture;
double simulatedMs = 0.0;

std::uint32_t simulatedTimer() {
    return static_cast<std::uint32_t>(std::floor(simulatedMs));
}

void beforeSwap(void*) {
    const long elapsedMs = static_cast<long>(platform::milliseconds() - frameClock.startTime);
    while (capture.nextTarget < capture.targetsMs.size() &&
           elapsedMs >= capture.targetsMs[capture.nextTarget]) {
        EM_ASM({ inviteTakeFrame($0); },
               static_cast<double>(capture.targetsMs[capture.nextTarget]));
        ++capture.nextTarget;
    }
}

} // namespace

// Starts the capture of the `count` times (milliseconds) at `times`; 0 when the show could
// not start.
extern "C" EMSCRIPTEN_KEEPALIVE int inviteWebCaptureBegin(const double* times, int count) {
    capture = Capture();
    for (int i = 0; i < count; ++i)
        capture.targetsMs.push_back(std::lround(times[i]));
    std::sort(capture.targetsMs.begin(), capture.targetsMs.end());
    capture.targetsMs.erase(std::unique(capture.targetsMs.begin(), capture.targetsMs.end()),
                            capture.targetsMs.end());
    simulatedMs = 0.0;
    platform::setTimerSource(simulatedTimer);
    quitRequested = 0;
    setVertexListing(false); // as invite-capture: the frames, not the surfaces' listing
    if (!startShow(false, false)) return 0;
    capture.running = true;
    return 1;
}

// Runs up to `frames` frames; 1 while frames remain to be taken.
extern "C" EMSCRIPTEN_KEEPALIVE int inviteWebCaptureRun(int frames) {
    for (int i = 0; i < frames && capture.running; ++i) {
        if (capture.nextTarget >= capture.targetsMs.size() || !runPass(beforeSwap, nullptr)) {
            endShow(false);
            capture.running = false;
            break;
        }
        ++capture.frameIndex;
        simulatedMs = capture.frameIndex * MS_PER_FRAME;
    }
    return capture.running ? 1 : 0;
}

// The music from the timeline's zero to the last time as a WAV file; its size in *bytes.
// Null when the module does not play.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* inviteWebCaptureMusic(int* bytes) {
    *bytes = 0;
    const long endMs = capture.targetsMs.empty() ? 0 : capture.targetsMs.back();
    installShowModule();
    Song* song = loadSong(MODULE_RESOURCE_NAME, nullptr);
    if (!song) return nullptr;
    // In 64 bits: the product overflows the 32-bit size of WebAssembly.
    const std::int64_t frames = static_cast<std::int64_t>(endMs) * AUDIO_RATE / 1000;
    std::vector<std::uint8_t>& wav = capture.wav;
    const std::string header = tools::wavHeader(AUDIO_RATE, static_cast<std::uint32_t>(frames * 4));
    wav.assign(header.begin(), header.end());
    const std::int64_t written =
        renderSong(song, AUDIO_RATE, frames, false, [](const std::int16_t* pcm, std::int32_t n) {
            for (std::int32_t i = 0; i < 2 * n; ++i) {
                const auto value = static_cast<std::uint16_t>(pcm[i]);
                capture.wav.push_back(static_cast<std::uint8_t>(value));
                capture.wav.push_back(static_cast<std::uint8_t>(value >> 8));
            }
        });
    freeSong(song);
    if (written != frames) return nullptr;
    *bytes = static_cast<int>(wav.size());
    return wav.data();
}
