// The audio device on Windows: a shared-mode stream of the Core Audio interfaces where one
// opens, since its clock says what the listener hears; wave-out otherwise (a system without
// them, or one whose engine refuses the format). Where neither opens (no sound card, no sound
// server), the show runs silently.
#include "platform/audio.h"

#include "platform/win32/win_audio_ways.h"
#include "platform/win32/win_native.h"

#include <initializer_list>

namespace platform {
namespace {

// The way that opened, and its handle.
struct Opened {
    const AudioDevice* way = nullptr;
    void* handle = nullptr;
};

Opened opened;

void* openDevice(std::int32_t rate, AudioRefill refill) {
    for (const AudioDevice* way : {&sharedStreamDevice(), &waveOutDevice()}) {
        if (void* handle = way->open(rate, refill)) {
            opened = Opened{way, handle};
            return &opened;
        }
    }
    return nullptr;
}

const Opened& as(void* device) {
    return *static_cast<const Opened*>(device);
}

void playRing(void* device, const std::int16_t* ring, std::int32_t frames) {
    as(device).way->play(as(device).handle, ring, frames);
}

bool position(void* device, std::uint64_t* bytesPlayed) {
    return as(device).way->position(as(device).handle, bytesPlayed);
}

void resetDevice(void* device) {
    as(device).way->reset(as(device).handle);
}

void closeDevice(void* device) {
    as(device).way->close(as(device).handle);
    opened = Opened{};
}

void raiseThreadPriority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

bool heardMilliseconds(void* device, double* milliseconds) {
    const Opened& out = as(device);
    return out.way->heardMilliseconds != nullptr &&
           out.way->heardMilliseconds(out.handle, milliseconds);
}

} // namespace

WAVEFORMATEX playerFormat(std::int32_t rate) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.nAvgBytesPerSec = static_cast<DWORD>(rate) * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    return format;
}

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
    return 0; // both ways open at the rate asked
}

} // namespace platform
