// invite.html#capture=T1,T2,...: the show on a simulated clock, as invite-capture --at runs
// it: every frame of the timeline from 0, the millisecond timer advancing 1000/60 ms a frame,
// no questions, windowed, silent. The page takes the canvas as a PNG at the first frame at or
// after each time, and the music from the timeline's zero to the last time, rendered through
// the player's own block path (16-bit stereo at 44,100 Hz), as a WAV file.
#include "app/frame_clock.h"
#include "app/show.h"
#include "app/show_music.h"
#include "app/timeline.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "platform/resources.h"
#include "platform/timer.h"
#include "scenes/show_state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <emscripten/emscripten.h>
#include <vector>

namespace {

const double MS_PER_FRAME = 1000.0 / 60.0;
const std::int32_t AUDIO_RATE = 44100;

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

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void putTag(std::vector<std::uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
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
    if (!setOutputRate(AUDIO_RATE)) return nullptr;
    Song* song = loadSong(MODULE_RESOURCE_NAME, nullptr);
    if (!song) return nullptr;
    // In 64 bits: the product overflows the 32-bit size of WebAssembly.
    const std::size_t frames =
        static_cast<std::size_t>(static_cast<std::uint64_t>(endMs) * AUDIO_RATE / 1000);
    std::vector<std::int16_t> samples;
    bool ok = startPlayback(song);
    std::vector<std::int16_t> block(static_cast<std::size_t>(soundOutput.blockFrames) * 2);
    while (ok && samples.size() < frames * 2) {
        const std::int32_t got = renderBlock(block.data());
        if (got <= 0) {
            ok = false;
            break;
        }
        const std::size_t take =
            std::min<std::size_t>(static_cast<std::size_t>(got) * 2, frames * 2 - samples.size());
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<long>(take));
    }
    freeSong(song);
    if (!ok) return nullptr;
    std::vector<std::uint8_t>& wav = capture.wav;
    wav.clear();
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    putTag(wav, "RIFF");
    put32(wav, 36 + dataBytes);
    putTag(wav, "WAVE");
    putTag(wav, "fmt ");
    put32(wav, 16);
    put16(wav, 1); // PCM
    put16(wav, 2);
    put32(wav, AUDIO_RATE);
    put32(wav, AUDIO_RATE * 4);
    put16(wav, 4);
    put16(wav, 16);
    putTag(wav, "data");
    put32(wav, dataBytes);
    for (std::int16_t v : samples)
        put16(wav, static_cast<std::uint16_t>(v));
    *bytes = static_cast<int>(wav.size());
    return wav.data();
}
