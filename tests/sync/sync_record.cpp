// Records what a PulseAudio sink plays, from its monitor source, and stamps the recording with
// the moment each part of it was played: the sync measurements find the music's samples in the
// recording and need to know when each one was heard.
//
// Usage: sync_record RECORDING [SOURCE]
//   RECORDING.raw     16-bit signed stereo frames at 44,100 Hz, left first, as recorded
//   RECORDING.stamps  one line per block read: "FRAME MONOTONIC_NS MONOTONIC_RAW_NS REALTIME_NS",
//                     the moment frame FRAME of the recording (counted from 0) was played at the
//                     sink, on three clocks of this machine (CLOCK_MONOTONIC, CLOCK_MONOTONIC_RAW
//                     and CLOCK_REALTIME), so that a program reporting on any of them can be
//                     compared with it
// SOURCE is the source to record, "cap.monitor" (the null sink of the test's server) unless
// given; the server is the one PULSE_SERVER names. The recorder runs until SIGINT or SIGTERM,
// then writes what it holds and exits with 0; 1 when the server or the source cannot be used.
//
// A block read at time T, with the server reporting a latency L for the next frame to be read
// (the time since that frame was played; negative for a monitor whose sink renders ahead of
// its clock), puts that frame's moment at T - L. The stamps keep the readings as they came;
// smoothing them is left to whoever reads them.
#include <pulse/pulseaudio.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

const std::uint32_t RATE = 44100;
const std::uint32_t FRAME_BYTES = 4;
// What the server is asked to deliver at a time: 5 ms, so that a stamp is never far from the
// samples it stamps.
const std::uint32_t FRAGMENT_BYTES = RATE / 200 * FRAME_BYTES;

std::atomic<int> stopSignal{0};

void onSignal(int signal) {
    stopSignal.store(signal);
}

std::int64_t nanoseconds(clockid_t clock) {
    timespec now = {};
    clock_gettime(clock, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Recorder {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::FILE* raw = nullptr;
    std::FILE* stamps = nullptr;
    std::uint64_t bytesRead = 0;
    bool failed = false;
};

void onContextState(pa_context* context, void* user) {
    auto* recorder = static_cast<Recorder*>(user);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        pa_threaded_mainloop_signal(recorder->loop, 0);
        break;
    default:
        break;
    }
}

void onStreamState(pa_stream* stream, void* user) {
    auto* recorder = static_cast<Recorder*>(user);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        pa_threaded_mainloop_signal(recorder->loop, 0);
        break;
    default:
        break;
    }
}

// Runs on the main loop's thread, which holds the loop's lock.
void onReadable(pa_stream* stream, std::size_t /*bytes*/, void* user) {
    auto* recorder = static_cast<Recorder*>(user);
    const void* data = nullptr;
    std::size_t length = 0;
    while (pa_stream_readable_size(stream) > 0) {
        if (pa_stream_peek(stream, &data, &length) < 0 || length == 0) return;
        // A hole in the record buffer (the recorder fell behind) is written as silence, so
        // that frame numbers stay the server's.
        static const char zeros[4096] = {};
        if (data) {
            std::fwrite(data, 1, length, recorder->raw);
        } else {
            for (std::size_t left = length; left > 0;) {
                std::size_t n = left < sizeof zeros ? left : sizeof zeros;
                std::fwrite(zeros, 1, n, recorder->raw);
                left -= n;
            }
        }
        pa_stream_drop(stream);
        recorder->bytesRead += length;
    }
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream, &latency, &negative) != 0) return;
    const std::int64_t delay = negative ? -std::int64_t(latency) : std::int64_t(latency);
    const std::int64_t monotonic = nanoseconds(CLOCK_MONOTONIC);
    const std::int64_t monotonicRaw = nanoseconds(CLOCK_MONOTONIC_RAW);
    const std::int64_t realtime = nanoseconds(CLOCK_REALTIME);
    const std::int64_t back = delay * 1000;
    std::fprintf(recorder->stamps, "%llu %lld %lld %lld\n",
                 static_cast<unsigned long long>(recorder->bytesRead / FRAME_BYTES),
                 static_cast<long long>(monotonic - back),
                 static_cast<long long>(monotonicRaw - back),
                 static_cast<long long>(realtime - back));
}

bool connect(Recorder* recorder, const char* source) {
    recorder->loop = pa_threaded_mainloop_new();
    if (!recorder->loop) return false;
    recorder->context =
        pa_context_new(pa_threaded_mainloop_get_api(recorder->loop), "sync recorder");
    if (!recorder->context) return false;
    pa_context_set_state_callback(recorder->context, onContextState, recorder);
    if (pa_context_connect(recorder->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    pa_threaded_mainloop_lock(recorder->loop);
    if (pa_threaded_mainloop_start(recorder->loop) < 0) {
        pa_threaded_mainloop_unlock(recorder->loop);
        return false;
    }
    pa_context_state_t state;
    while ((state = pa_context_get_state(recorder->context)) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(state)) {
            pa_threaded_mainloop_unlock(recorder->loop);
            return false;
        }
        pa_threaded_mainloop_wait(recorder->loop);
    }
    pa_sample_spec sampleFormat = {};
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = RATE;
    sampleFormat.channels = 2;
    recorder->stream = pa_stream_new(recorder->context, "monitor", &sampleFormat, nullptr);
    if (!recorder->stream) {
        pa_threaded_mainloop_unlock(recorder->loop);
        return false;
    }
    pa_stream_set_state_callback(recorder->stream, onStreamState, recorder);
    pa_stream_set_read_callback(recorder->stream, onReadable, recorder);
    pa_buffer_attr attributes = {};
    attributes.maxlength = std::uint32_t(-1);
    attributes.fragsize = FRAGMENT_BYTES;
    attributes.tlength = attributes.prebuf = attributes.minreq = std::uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                         PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(recorder->stream, source, &attributes, flags) < 0) {
        pa_threaded_mainloop_unlock(recorder->loop);
        return false;
    }
    pa_stream_state_t streamState;
    while ((streamState = pa_stream_get_state(recorder->stream)) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(streamState)) {
            pa_threaded_mainloop_unlock(recorder->loop);
            return false;
        }
        pa_threaded_mainloop_wait(recorder->loop);
    }
    pa_threaded_mainloop_unlock(recorder->loop);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: sync_record RECORDING [SOURCE]\n");
        return 2;
    }
    const std::string prefix = argv[1];
    const char* source = argc > 2 ? argv[2] : "cap.monitor";
    Recorder recorder;
    recorder.raw = std::fopen((prefix + ".raw").c_str(), "wb");
    recorder.stamps = std::fopen((prefix + ".stamps").c_str(), "w");
    if (!recorder.raw || !recorder.stamps) {
        std::fprintf(stderr, "sync_record: cannot write %s.raw and %s.stamps\n", prefix.c_str(),
                     prefix.c_str());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    if (!connect(&recorder, source)) {
        std::fprintf(stderr, "sync_record: cannot record %s: %s\n", source,
                     recorder.context ? pa_strerror(pa_context_errno(recorder.context))
                                      : "no main loop");
        return 1;
    }
    // The readiness line tells a script that the recording has begun.
    std::printf("recording %s\n", source);
    std::fflush(stdout);
    while (!stopSignal.load())
        usleep(10000);
    pa_threaded_mainloop_lock(recorder.loop);
    pa_stream_disconnect(recorder.stream);
    pa_threaded_mainloop_unlock(recorder.loop);
    pa_threaded_mainloop_stop(recorder.loop);
    std::fclose(recorder.raw);
    std::fclose(recorder.stamps);
    return 0;
}
