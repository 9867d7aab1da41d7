// The Windows audio device on its own: opens it as the player opens it, hands it one ring of
// 3,536 frames (the show's four blocks at 44,100 Hz) to loop over, and reads the play position
// and the heard position every 20 ms for SECONDS seconds (default 3), as the mixing thread and
// the show do. WAY is the device: "installed" (the default: the one the show installs, which
// opens the first way it can), "shared-stream" or "wave-out".
//
// Prints "no device" and exits with 3 when the device does not open. Otherwise prints the
// readings and a summary, and exits with 0 when every reading succeeded, the position never
// went backwards, grew past many loops of the ring, and ran within a tenth of the stream's
// 176,400 bytes a second over the second half (a sound server is slow for a moment after it
// starts), and the heard position was told, never lay ahead of the frames handed over, and ran
// at that rate too; 1 otherwise.
#include "music/audio_device.h"
#include "platform/audio.h"
#include "platform/win32/win_audio_ways.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const std::int32_t rate = 44100, ringFrames = 3536;
    const std::uint64_t ringBytes = std::uint64_t(ringFrames) * 4;

    const char* way = argc > 2 ? argv[2] : "installed";
    if (std::strcmp(way, "shared-stream") == 0) {
        setAudioDevice(platform::sharedStreamDevice());
    } else if (std::strcmp(way, "wave-out") == 0) {
        setAudioDevice(platform::waveOutDevice());
    } else if (std::strcmp(way, "installed") == 0) {
        platform::installAudioDevice();
    } else {
        std::printf("unknown way %s\n", way);
        return 2;
    }
    void* device = audioDevice.open(rate, nullptr); // the mixing thread's devices need no refill
    if (!device) {
        std::printf("no device\n");
        return 3;
    }
    // A quiet 441 Hz tone, so that the ring is not silence.
    std::vector<std::int16_t> ring(std::size_t(ringFrames) * 2);
    for (std::int32_t i = 0; i < ringFrames; ++i) {
        auto v = static_cast<std::int16_t>(2000.0 * std::sin(i * 2.0 * 3.14159265358979 / 100.0));
        ring[std::size_t(i) * 2] = v;
        ring[std::size_t(i) * 2 + 1] = v;
    }
    audioDevice.play(device, ring.data(), ringFrames);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    struct Reading {
        double at;
        std::uint64_t bytes;
        bool heard;
        double heardMs;
    };
    std::vector<Reading> readings;
    bool backwards = false, readFailed = false, heardAhead = false;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double at = std::chrono::duration<double>(Clock::now() - start).count();
        if (at > seconds) break;
        std::uint64_t bytes = 0;
        if (!audioDevice.position(device, &bytes)) {
            readFailed = true;
            continue;
        }
        if (!readings.empty() && bytes < readings.back().bytes) backwards = true;
        double heardMs = 0.0;
        const bool heard = audioDevice.heardMilliseconds(device, &heardMs);
        // The position is read first: what is heard a moment later may lie a little further.
        if (heard && heardMs > bytes / (rate * 4 / 1000.0) + 50.0) heardAhead = true;
        if (readings.size() % 10 == 0)
            std::printf("at %.3f s: %llu bytes, heard %s%.1f ms\n", at,
                        static_cast<unsigned long long>(bytes), heard ? "" : "(not told) ",
                        heardMs);
        readings.push_back({at, bytes, heard, heardMs});
    }
    audioDevice.reset(device);
    audioDevice.close(device);
    if (readings.size() < 10) {
        std::printf("too few readings of the position\n");
        return 1;
    }

    // The rate over the second half, when a sound server is past its slow start.
    const Reading& last = readings.back();
    const Reading* middle = &readings[readings.size() / 2];
    const double bytesPerSecond = double(last.bytes - middle->bytes) / (last.at - middle->at);
    const double loops = double(last.bytes) / double(ringBytes);
    std::printf("position %llu bytes after %.2f s: %.1f loops of the ring; %.0f bytes a second "
                "from %.2f s on%s%s\n",
                static_cast<unsigned long long>(last.bytes), last.at, loops, bytesPerSecond,
                middle->at, backwards ? "; it went backwards" : "",
                readFailed ? "; a reading failed" : "");
    // The heard position over the same half, where it was told at both ends.
    const bool heardTold = middle->heard && last.heard;
    const double heardPace =
        heardTold ? (last.heardMs - middle->heardMs) / 1000.0 / (last.at - middle->at) : 0.0;
    std::printf("heard: %s; %.3f s of music a second from %.2f s on%s\n",
                heardTold ? "told" : "not told", heardPace, middle->at,
                heardAhead ? "; it lay ahead of the frames handed over" : "");
    const double streamRate = rate * 4.0;
    const bool ok = !backwards && !readFailed && loops > 0.5 * last.at * streamRate / ringBytes &&
                    std::fabs(bytesPerSecond - streamRate) < 0.1 * streamRate && heardTold &&
                    !heardAhead && std::fabs(heardPace - 1.0) < 0.1;
    return ok ? 0 : 1;
}
