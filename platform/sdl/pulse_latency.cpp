#include "platform/sdl/pulse_latency.h"

#include <SDL.h>
#include <algorithm>
#include <mutex>
#include <pulse/pulseaudio.h>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

const pa_usec_t POLL_USEC = 100000; // a question every 100 ms
// The first answers come quickly, so that the show's start is told when the music starts.
const pa_usec_t FIRST_POLL_USEC = 10000;
const int FIRST_QUESTIONS = 20;
const int ANSWERS_KEPT = 20; // two seconds of answers

struct LatencyWatch {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::uint64_t (*handedBytes)() = nullptr;
    std::uint64_t handedAtQuestion = 0;
    bool answered = false; // this question's answer has been taken
    std::string processId;
    std::mutex latest;
    // The last answers, as the stream's position heard less the time of the answer (in ms):
    // constant while the stream plays evenly, but the server counts its sink's latency in
    // whole blocks of a few milliseconds, and a chunk on its way to the server or an answer
    // that waited makes one far off. The mean of the middle half of them is taken.
    double lead[ANSWERS_KEPT] = {};
    int answers = 0;
    int questions = 0;
};

LatencyWatch watch;

double nowMs() {
    return double(SDL_GetPerformanceCounter()) * 1000.0 / double(SDL_GetPerformanceFrequency());
}

void onSinkInput(pa_context*, const pa_sink_input_info* info, int last, void*) {
    if (last || !info || watch.answered) return;
    const char* process = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (!process || watch.processId != process || info->corked) return;
    watch.answered = true;
    // A chunk handed over between question and answer leaves it unclear which the server
    // counted: the next answer will do.
    const std::uint64_t handed = watch.handedBytes();
    if (handed != watch.handedAtQuestion) return;
    const double bytesPerMs = double(pa_bytes_per_second(&info->sample_spec)) / 1000.0;
    if (bytesPerMs <= 0.0) return;
    const double latencyMs = double(info->buffer_usec + info->sink_usec) / 1000.0;
    std::lock_guard<std::mutex> lock(watch.latest);
    watch.lead[watch.answers % ANSWERS_KEPT] = double(handed) / bytesPerMs - latencyMs - nowMs();
    watch.answers += 1;
}

void onContextState(pa_context* context, void*) {
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        pa_threaded_mainloop_signal(watch.loop, 0);
        break;
    default:
        break;
    }
}

void askLater(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void*) {
    watch.handedAtQuestion = watch.handedBytes();
    watch.answered = false;
    pa_operation* operation =
        pa_context_get_sink_input_info_list(watch.context, onSinkInput, nullptr);
    if (operation) pa_operation_unref(operation);
    watch.questions += 1;
    pa_context_rttime_restart(
        watch.context, event,
        pa_rtclock_now() + (watch.questions < FIRST_QUESTIONS ? FIRST_POLL_USEC : POLL_USEC));
}

} // namespace

bool startLatencyWatch(std::uint64_t (*handedBytes)()) {
    stopLatencyWatch();
    watch.handedBytes = handedBytes;
    watch.processId = std::to_string(getpid());
    watch.questions = 0;
    watch.loop = pa_threaded_mainloop_new();
    if (!watch.loop) return false;
    watch.context = pa_context_new(pa_threaded_mainloop_get_api(watch.loop), "invite latency");
    bool ready = false;
    if (watch.context) {
        pa_context_set_state_callback(watch.context, onContextState, nullptr);
        if (pa_context_connect(watch.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
            pa_threaded_mainloop_start(watch.loop) >= 0) {
            pa_threaded_mainloop_lock(watch.loop);
            pa_context_state_t state;
            while ((state = pa_context_get_state(watch.context)) != PA_CONTEXT_READY &&
                   PA_CONTEXT_IS_GOOD(state))
                pa_threaded_mainloop_wait(watch.loop);
            ready = state == PA_CONTEXT_READY;
            if (ready) pa_context_rttime_new(watch.context, pa_rtclock_now(), askLater, nullptr);
            pa_threaded_mainloop_unlock(watch.loop);
        }
    }
    if (!ready) stopLatencyWatch();
    return ready;
}

void stopLatencyWatch() {
    if (watch.loop) pa_threaded_mainloop_stop(watch.loop);
    if (watch.context) {
        pa_context_disconnect(watch.context);
        pa_context_unref(watch.context);
        watch.context = nullptr;
    }
    if (watch.loop) {
        pa_threaded_mainloop_free(watch.loop);
        watch.loop = nullptr;
    }
    std::lock_guard<std::mutex> lock(watch.latest);
    watch.answers = 0;
}

bool latencyWatched() {
    return watch.loop != nullptr;
}

bool heardNow(double* milliseconds) {
    std::lock_guard<std::mutex> lock(watch.latest);
    if (watch.answers == 0) return false;
    const int kept = watch.answers < ANSWERS_KEPT ? watch.answers : ANSWERS_KEPT;
    double sorted[ANSWERS_KEPT];
    std::copy(watch.lead, watch.lead + kept, sorted);
    std::sort(sorted, sorted + kept);
    const int from = kept / 4, to = kept - kept / 4;
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += sorted[i];
    *milliseconds = sum / (to - from) + nowMs();
    return true;
}

} // namespace platform
