// The audio device on SDL2: 16-bit stereo PCM at the rate asked for, in chunks of one block
// (20 ms). SDL's callback copies from the player's ring at the play position and advances a
// 64-bit count of the bytes played, which the mixing thread polls as it would poll a device
// that plays the ring in an endless loop. Where no device opens, the show runs silently.
//
// SDL plays (silence) from the moment a device is opened, so "open" only makes sure that a
// device can be opened, and the device that plays is opened when the ring is handed over:
// the stream then begins with the ring's first block.
#include "platform/audio.h"
#include "platform/sdl/pulse_latency.h"
#include "platform/sdl/quiet_standard_error.h"

#include "music/audio_device.h"

#include <SDL.h>
#include <atomic>
#include <cstring>

namespace platform {
namespace {

struct SdlAudio {
    SDL_AudioDeviceID id = 0;
    SDL_AudioSpec format = {};          // what the device is opened with
    const std::uint8_t* ring = nullptr; // the player's ring; read only inside the callback
    std::uint32_t ringBytes = 0;
    std::atomic<std::uint64_t> bytesPlayed{0};
    // The last chunk handed over: the bytes before it and the moment it was asked for, on
    // SDL's performance counter (0: none yet). SDL says nothing of the latency after it, so
    // the chunk is taken to start playing as it is asked for.
    std::atomic<std::uint64_t> chunkStart{0};
    std::atomic<std::uint64_t> chunkAskedAt{0};
};

SdlAudio sdlAudio;

void fillChunk(void* user, Uint8* stream, int length) {
    auto* audio = static_cast<SdlAudio*>(user);
    if (!audio->ring || audio->ringBytes == 0) {
        std::memset(stream, 0, static_cast<std::size_t>(length));
        return;
    }
    std::uint64_t played = audio->bytesPlayed.load();
    audio->chunkAskedAt.store(0); // while the two change together
    audio->chunkStart.store(played);
    audio->chunkAskedAt.store(SDL_GetPerformanceCounter());
    std::uint32_t at = static_cast<std::uint32_t>(played % audio->ringBytes);
    int left = length;
    Uint8* out = stream;
    while (left > 0) {
        std::uint32_t run = audio->ringBytes - at;
        if (run > static_cast<std::uint32_t>(left)) run = static_cast<std::uint32_t>(left);
        std::memcpy(out, audio->ring + at, run);
        out += run;
        left -= static_cast<int>(run);
        at = 0;
    }
    audio->bytesPlayed.store(played + static_cast<std::uint64_t>(length));
}

void* openDevice(std::int32_t rate, AudioRefill /*refill: the mixing thread refills*/) {
    // The sound libraries under SDL (ALSA above all) write their own lines while they look
    // for a device that is not there; the program says in one line of its own that it runs
    // without music.
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    SDL_AudioSpec& want = sdlAudio.format;
    want = SDL_AudioSpec{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // One chunk is one block of the ring: the frames of 20 ms, rounded to a multiple of 4.
    want.samples = static_cast<Uint16>(((rate * 20 / 1000) + 3) & ~3);
    want.callback = fillChunk;
    want.userdata = &sdlAudio;
    sdlAudio.ring = nullptr;
    sdlAudio.ringBytes = 0;
    sdlAudio.bytesPlayed.store(0);
    SDL_AudioDeviceID trial = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (trial == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_CloseAudioDevice(trial);
    return &sdlAudio;
}

std::uint64_t handedBytes() {
    return sdlAudio.bytesPlayed.load();
}

void playRing(void* device, const std::int16_t* ring, std::int32_t frames) {
    auto* audio = static_cast<SdlAudio*>(device);
    if (audio->id != 0) SDL_CloseAudioDevice(audio->id);
    audio->ring = reinterpret_cast<const std::uint8_t*>(ring);
    audio->ringBytes = frames > 0 ? static_cast<std::uint32_t>(frames) * 4u : 0u;
    audio->bytesPlayed.store(0);
    audio->chunkAskedAt.store(0);
    QuietStandardError quiet;
    audio->id = SDL_OpenAudioDevice(nullptr, 0, &audio->format, nullptr, 0);
    if (audio->id == 0) return;
    // Where SDL plays through PulseAudio, the server tells the stream's latency.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && std::strcmp(driver, "pulseaudio") == 0) startLatencyWatch(handedBytes);
    SDL_PauseAudioDevice(audio->id, 0);
}

bool position(void* device, std::uint64_t* bytesPlayed) {
    *bytesPlayed = static_cast<SdlAudio*>(device)->bytesPlayed.load();
    return true;
}

// Where the server has said what it played, from its latest answer on; before that, the chunk
// being played, as far as the time since it was asked for has got through it. Never past what
// has been handed over.
bool heardMilliseconds(void* device, double* milliseconds) {
    auto* audio = static_cast<SdlAudio*>(device);
    if (audio->format.freq <= 0) return false;
    const double bytesPerMs = audio->format.freq * 4 / 1000.0;
    const double nowMs =
        double(SDL_GetPerformanceCounter()) * 1000.0 / double(SDL_GetPerformanceFrequency());
    const double handed = double(audio->bytesPlayed.load()) / bytesPerMs;
    double at = 0.0;
    if (heardNow(&at)) {
        // The server counts what it has received; the chunk last asked for reaches it as it
        // makes room, so half of it, on the whole, is still on its way (measured on a null
        // sink: the server's answers put what is heard 10 ms, half a chunk, too far).
        at -= audio->format.samples * 1000.0 / audio->format.freq / 2.0;
    } else if (latencyWatched()) {
        return false; // the server's first answer is on its way
    } else {
        const std::uint64_t askedAt = audio->chunkAskedAt.load();
        const std::uint64_t start = audio->chunkStart.load();
        if (askedAt == 0 || audio->chunkAskedAt.load() != askedAt) return false;
        at = double(start) / bytesPerMs + nowMs -
             double(askedAt) * 1000.0 / double(SDL_GetPerformanceFrequency());
    }
    *milliseconds = at < handed ? at : handed;
    return true;
}

void resetDevice(void* device) {
    auto* audio = static_cast<SdlAudio*>(device);
    stopLatencyWatch();
    if (audio->id != 0) SDL_CloseAudioDevice(audio->id); // waits for a running callback
    audio->id = 0;
    audio->ring = nullptr;
    audio->ringBytes = 0;
    audio->bytesPlayed.store(0);
    audio->chunkAskedAt.store(0);
}

void closeDevice(void* device) {
    resetDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void raiseThreadPriority() {
    // Time-critical where the system allows it; an ordinary thread where it does not.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
}

} // namespace

void installAudioDevice() {
    AudioDevice device = {};
    device.open = openDevice;
    device.play = playRing;
    device.position = position;
    device.reset = resetDevice;
    device.close = closeDevice;
    device.raiseThreadPriority = raiseThreadPriority;
    device.heardMilliseconds = heardMilliseconds;
    setAudioDevice(device);
}

int deviceRate() {
    return 0; // SDL converts any rate
}

} // namespace platform
