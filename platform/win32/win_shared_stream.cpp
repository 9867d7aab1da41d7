// The way to the speakers that says what is heard: a shared-mode stream of the Core Audio
// interfaces on the default render endpoint, 16-bit stereo PCM at the player's rate (the audio
// engine converts it to its own mix format).
//
// The player's ring loops as it would on a device that read it by itself: a feeding thread of
// this file copies it into the stream's buffer as the engine takes the frames, and the position
// the mixing thread reads is the count of frames copied. The mixing thread refills every block
// but the one under that position, so at least three quarters of the ring ahead of it are
// mixed; each copy takes at most a quarter of the ring, while up to FILL_PARTS quarters are kept
// queued in the stream, so that a feeding thread that is late for a while leaves no gap.
//
// The heard position is the stream's clock (IAudioClock): the system's count of the frames
// played through the endpoint, which takes in the latency that lies after the engine, at the
// moment it was read. The feeding thread reads it as the engine wakes it, just after the engine
// has moved on, and the position is carried on from there by the time since.
#include "platform/win32/win_audio_ways.h"

#include "platform/win32/win_native.h"

#include <algorithm>
#include <atomic>
#include <audioclient.h>
#include <cstring>
#include <mmdeviceapi.h>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {
namespace {

// The frames kept queued in the stream, in quarters of the ring (60 ms of the player's 80 ms),
// and the most copied at once: one quarter.
constexpr std::int64_t FILL_PARTS = 3;
// The buffer asked of the engine, in 100 ns units (100 ms): more than is ever queued.
constexpr REFERENCE_TIME BUFFER_DURATION = 1000000;
// The feeding thread's longest wait for the engine's call, in ms: it looks anyway after that.
constexpr DWORD WAKE_MS = 10;

template <typename T> void release(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

struct SharedStream {
    IAudioClient* client = nullptr;
    IAudioRenderClient* render = nullptr;
    IAudioClock* clock = nullptr;
    HANDLE wake = nullptr;  // set by the engine each time it has taken a period
    bool comJoined = false; // open joined COM on the controlling thread: close leaves it
    std::int32_t rate = 0;
    UINT32 bufferFrames = 0;
    UINT64 clockFrequency = 0;
    double carryLimitMs = 20.0; // two of the engine's periods: the clock moves on by then
    // The ring being played and the feeding thread (controlling thread: play, reset).
    const std::int16_t* ring = nullptr;
    std::int32_t ringFrames = 0;
    std::thread feeder;
    std::atomic<bool> stopFeeding{false};
    std::atomic<bool> playing{false};
    // Frames copied into the stream (written by the feeding thread; read by any).
    std::atomic<std::uint64_t> copied{0};
    // The clock's last new position and the earliest moment it was seen, in 100 ns units of the
    // performance counter (feeding thread; read by any).
    std::mutex heardLock;
    UINT64 heardPosition = 0;
    double heardAt = 0.0;
};

// The performance counter now, in 100 ns units: the unit of the clock's moments.
double counterUnits() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart / frequency.QuadPart) * 1e7 +
           double(now.QuadPart % frequency.QuadPart) * 1e7 / double(frequency.QuadPart);
}

// Keeps the clock's position with the earliest moment it was seen at: a clock that moves in
// periods reports the moment it was asked, the same position until the next period. False when
// the clock cannot be read.
bool readClock(SharedStream* out) {
    UINT64 position = 0, readAt = 0;
    if (FAILED(out->clock->GetPosition(&position, &readAt))) return false;
    std::lock_guard<std::mutex> hold(out->heardLock);
    if (position != out->heardPosition) {
        out->heardPosition = position;
        out->heardAt = double(readAt);
    }
    return true;
}

SharedStream stream;

void closeStream(SharedStream* out);

// Copies from the ring what the stream's buffer takes, up to the fill and `most` frames at
// once; false when the stream fails (the endpoint went away).
bool feed(SharedStream* out, std::int64_t most) {
    UINT32 queued = 0;
    if (FAILED(out->client->GetCurrentPadding(&queued))) return false;
    std::int64_t fill = std::int64_t(out->ringFrames) * FILL_PARTS / 4;
    if (fill > std::int64_t(out->bufferFrames)) fill = out->bufferFrames;
    if (fill <= std::int64_t(queued)) return true;
    const UINT32 frames = UINT32(std::min(fill - std::int64_t(queued), most));
    BYTE* data = nullptr;
    if (FAILED(out->render->GetBuffer(frames, &data))) return false;
    const std::uint64_t copied = out->copied.load();
    UINT32 done = 0;
    while (done < frames) {
        const std::int32_t at = std::int32_t((copied + done) % std::uint64_t(out->ringFrames));
        UINT32 run = UINT32(out->ringFrames - at);
        if (run > frames - done) run = frames - done;
        std::memcpy(data + std::size_t(done) * 4, out->ring + std::size_t(at) * 2,
                    std::size_t(run) * 4);
        done += run;
    }
    out->render->ReleaseBuffer(frames, 0);
    out->copied.store(copied + frames);
    return true;
}

void feedingThread(SharedStream* out) {
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    while (!out->stopFeeding.load()) {
        WaitForSingleObject(out->wake, WAKE_MS);
        readClock(out);
        if (!feed(out, out->ringFrames / 4)) {
            // The stream is gone (its endpoint was removed, say): the music stops, and the
            // show runs on its timer, as a device that cannot tell what is heard lets it.
            out->playing.store(false);
            break;
        }
    }
    if (SUCCEEDED(joined)) CoUninitialize();
}

// An engine that plays no 16-bit stereo at this rate with its own conversion may still take it
// without (where the rate is its mix rate).
HRESULT initialise(IMMDevice* endpoint, std::int32_t rate, IAudioClient** client) {
    WAVEFORMATEX format = playerFormat(rate);
    const DWORD flagSets[] = {AUDCLNT_STREAMFLAGS_EVENTCALLBACK |
                                  AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                                  AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                              AUDCLNT_STREAMFLAGS_EVENTCALLBACK};
    HRESULT result = E_FAIL;
    for (DWORD flags : flagSets) {
        result = endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                    reinterpret_cast<void**>(client));
        if (FAILED(result)) return result;
        result = (*client)->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, BUFFER_DURATION, 0, &format,
                                       nullptr);
        if (SUCCEEDED(result)) return result;
        release(*client); // a client whose initialisation failed is not used again
    }
    return result;
}

void* openStream(std::int32_t rate, AudioRefill /*refill: the mixing thread refills*/) {
    SharedStream* out = &stream;
    // RPC_E_CHANGED_MODE: the thread is in COM already, in its own apartment; the audio
    // interfaces work from any.
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    out->comJoined = SUCCEEDED(joined);
    out->rate = rate;
    IMMDeviceEnumerator* devices = nullptr;
    IMMDevice* endpoint = nullptr;
    bool ready = SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                            __uuidof(IMMDeviceEnumerator),
                                            reinterpret_cast<void**>(&devices))) &&
                 SUCCEEDED(devices->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint)) &&
                 SUCCEEDED(initialise(endpoint, rate, &out->client));
    release(endpoint);
    release(devices);
    out->wake = ready ? CreateEventW(nullptr, FALSE, FALSE, nullptr) : nullptr;
    ready = ready && out->wake != nullptr && SUCCEEDED(out->client->SetEventHandle(out->wake)) &&
            SUCCEEDED(out->client->GetBufferSize(&out->bufferFrames)) &&
            SUCCEEDED(out->client->GetService(__uuidof(IAudioRenderClient),
                                              reinterpret_cast<void**>(&out->render))) &&
            SUCCEEDED(out->client->GetService(__uuidof(IAudioClock),
                                              reinterpret_cast<void**>(&out->clock))) &&
            SUCCEEDED(out->clock->GetFrequency(&out->clockFrequency)) && out->clockFrequency > 0;
    REFERENCE_TIME period = 0;
    if (ready && SUCCEEDED(out->client->GetDevicePeriod(&period, nullptr)) && period > 0)
        out->carryLimitMs = 2.0 * double(period) / 1e4;
    if (!ready) {
        closeStream(out);
        return nullptr;
    }
    return out;
}

void resetStream(void* device) {
    auto* out = static_cast<SharedStream*>(device);
    out->playing.store(false);
    if (out->feeder.joinable()) {
        out->stopFeeding.store(true);
        SetEvent(out->wake);
        out->feeder.join();
    }
    if (out->client != nullptr) {
        out->client->Stop();
        out->client->Reset(); // the queued frames go, and the clock starts again from 0
    }
    out->ring = nullptr;
    out->copied.store(0);
    std::lock_guard<std::mutex> hold(out->heardLock);
    out->heardPosition = 0;
    out->heardAt = 0.0;
}

void playStream(void* device, const std::int16_t* ring, std::int32_t frames) {
    auto* out = static_cast<SharedStream*>(device);
    resetStream(device); // a ring from an earlier play may still be fed
    if (ring == nullptr || frames <= 0) return;
    out->ring = ring;
    out->ringFrames = frames;
    out->stopFeeding.store(false);
    // The first frames are queued before the stream starts, so that it starts with music; the
    // whole ring is mixed at this point.
    if (!feed(out, frames) || FAILED(out->client->Start())) return;
    out->playing.store(true);
    try {
        out->feeder = std::thread(feedingThread, out);
    } catch (const std::system_error&) {
        out->client->Stop(); // nothing would feed it: silence rather than a stale loop
        out->playing.store(false);
    }
}

bool copiedBytes(void* device, std::uint64_t* bytesPlayed) {
    *bytesPlayed = static_cast<SharedStream*>(device)->copied.load() * 4;
    return true;
}

// The clock's position carried on from the moment it was seen at, by no more than the engine
// takes to move it on. Before the first frame is heard the clock stands at 0, which says
// nothing of how far away the frame still is.
bool heardMilliseconds(void* device, double* milliseconds) {
    auto* out = static_cast<SharedStream*>(device);
    if (!out->playing.load() || !readClock(out)) return false;
    UINT64 position = 0;
    double at = 0.0;
    {
        std::lock_guard<std::mutex> hold(out->heardLock);
        position = out->heardPosition;
        at = out->heardAt;
    }
    if (position == 0) return false;
    const double carried = std::clamp((counterUnits() - at) / 1e4, 0.0, out->carryLimitMs);
    *milliseconds = double(position) * 1000.0 / double(out->clockFrequency) + carried;
    return true;
}

void closeStream(SharedStream* out) {
    resetStream(out);
    release(out->clock);
    release(out->render);
    release(out->client);
    if (out->wake != nullptr) CloseHandle(out->wake);
    out->wake = nullptr;
    if (out->comJoined) CoUninitialize();
    out->comJoined = false;
}

void closeDevice(void* device) {
    closeStream(static_cast<SharedStream*>(device));
}

} // namespace

const AudioDevice& sharedStreamDevice() {
    static const AudioDevice device = {openStream,  playStream, copiedBytes,      resetStream,
                                       closeDevice, nullptr,    heardMilliseconds};
    return device;
}

} // namespace platform
