// The wave-out device of WAVE_MAPPER, 16-bit stereo PCM, without a callback: the way to the
// speakers where no shared-mode stream opens. The player's whole ring is one buffer header
// flagged as the beginning and the end of a loop that repeats 0xFFFFFFFF times, so the device
// plays it over and over by itself; the mixing thread follows it through waveOutGetPosition in
// bytes.
#include "platform/win32/win_audio_ways.h"

#include "platform/win32/win_native.h"

#include <atomic>
#include <mmsystem.h>

namespace platform {
namespace {

struct WaveOut {
    HWAVEOUT device = nullptr;
    WAVEHDR header = {};
    bool headerWritten = false;
    // The 64-bit count of bytes played, extended from the device's 32-bit one.
    std::atomic<std::uint64_t> bytesPlayed{0};
    int32_t rate = 0;
    // For heardMilliseconds (controlling thread): the last position read and the moment, on
    // the performance counter, it was first seen.
    std::uint64_t heardBytes = ~std::uint64_t(0);
    LONGLONG heardSince = 0;
};

WaveOut waveOut;

void* openDevice(std::int32_t rate, AudioRefill /*refill: the mixing thread refills*/) {
    WAVEFORMATEX format = playerFormat(rate);
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return nullptr;
    waveOut.device = device;
    waveOut.rate = rate;
    waveOut.headerWritten = false;
    waveOut.bytesPlayed.store(0);
    return &waveOut;
}

void resetDevice(void* device) {
    auto* out = static_cast<WaveOut*>(device);
    waveOutReset(out->device); // the header comes back done; the ring is no longer read
    if (out->headerWritten) {
        waveOutUnprepareHeader(out->device, &out->header, sizeof out->header);
        out->headerWritten = false;
    }
    out->bytesPlayed.store(0);
}

void playRing(void* device, const std::int16_t* ring, std::int32_t frames) {
    auto* out = static_cast<WaveOut*>(device);
    if (out->headerWritten) resetDevice(device); // a ring from an earlier play may still loop
    WAVEHDR& header = out->header;
    header = WAVEHDR{};
    header.lpData = reinterpret_cast<LPSTR>(const_cast<std::int16_t*>(ring));
    header.dwBufferLength = frames > 0 ? static_cast<DWORD>(frames) * 4 : 0;
    header.dwBytesRecorded = 0;
    header.dwUser = 0;
    header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    header.dwLoops = 0xFFFFFFFF;
    out->bytesPlayed.store(0);
    out->heardBytes = ~std::uint64_t(0);
    waveOutPrepareHeader(out->device, &header, sizeof header);
    waveOutWrite(out->device, &header, sizeof header);
    out->headerWritten = true;
}

// The device counts in 32 bits, which wrap after about 6.8 hours at 44,100 Hz. A reading far
// below the last one is taken as a wrap; one a little below it (a device that wobbles) keeps
// the last count, so the position never goes backwards.
bool position(void* device, std::uint64_t* bytesPlayed) {
    auto* out = static_cast<WaveOut*>(device);
    MMTIME time = {};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(out->device, &time, sizeof time) != MMSYSERR_NOERROR) return false;
    if (time.wType != TIME_BYTES) return false; // the device offered another unit instead
    const std::uint64_t last = out->bytesPlayed.load();
    const std::uint32_t lastLow = static_cast<std::uint32_t>(last);
    const std::uint32_t low = time.u.cb;
    std::uint64_t now = (last & ~std::uint64_t(0xFFFFFFFF)) | low;
    if (low < lastLow) now = lastLow - low > 0x80000000u ? now + (std::uint64_t(1) << 32) : last;
    out->bytesPlayed.store(now);
    *bytesPlayed = now;
    return true;
}

// The device's position moves in steps, as the system takes the ring's data in periods:
// between two steps the stream plays on, so the time since the position was first seen is
// added, up to one block.
bool heardMilliseconds(void* device, double* milliseconds) {
    auto* out = static_cast<WaveOut*>(device);
    if (!out->headerWritten || out->rate <= 0) return false;
    MMTIME time = {};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(out->device, &time, sizeof time) != MMSYSERR_NOERROR) return false;
    if (time.wType != TIME_BYTES) return false;
    const std::uint64_t high = out->bytesPlayed.load() & ~std::uint64_t(0xFFFFFFFF);
    const std::uint64_t bytes = high | time.u.cb;
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    if (bytes != out->heardBytes) {
        out->heardBytes = bytes;
        out->heardSince = now.QuadPart;
    }
    const double bytesPerMs = out->rate * 4 / 1000.0;
    double since = double(now.QuadPart - out->heardSince) * 1000.0 / double(frequency.QuadPart);
    const double blockMs = 20.0;
    if (since > blockMs) since = blockMs;
    *milliseconds = double(bytes) / bytesPerMs + since;
    return true;
}

void closeDevice(void* device) {
    auto* out = static_cast<WaveOut*>(device);
    resetDevice(device);
    waveOutClose(out->device);
    out->device = nullptr;
}

} // namespace

const AudioDevice& waveOutDevice() {
    static const AudioDevice device = {openDevice,  playRing, position,         resetDevice,
                                       closeDevice, nullptr,  heardMilliseconds};
    return device;
}

} // namespace platform
