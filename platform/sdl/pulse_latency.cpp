#include "platform/sdl/pulse_latency.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <pulse/pulseaudio.h>
#include <random>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

// The server counts the stream's buffer and its sink's latency in whole blocks of a few
// milliseconds, and the program hands its music over in chunks of 20 ms: a single answer is off
// by up to 15 ms, in a pattern that repeats with the blocks. Questions at a fixed period meet
// that pattern at one phase for seconds on end, so they are asked at random moments instead,
// and the answers of the last twenty seconds are averaged. (Measured against a recording of
// the sink, at the show's cuts: within 2 ms of one another, where two seconds of answers at a
// fixed period strayed by up to 8 ms.)
const pa_usec_t POLL_USEC_LEAST = 30000; // a question every 30 to 90 ms
const pa_usec_t POLL_USEC_MOST = 90000;
// The first answers come quickly, so that the show's start is told when the music starts.
const pa_usec_t FIRST_POLL_USEC_LEAST = 4000;
const pa_usec_t FIRST_POLL_USEC_MOST = 12000;
const int FIRST_QUESTIONS = 40;
const int ANSWERS_KEPT = 512;     // more than a window's worth
const double WINDOW_MS = 20000.0; // the answers of the last 20 s are averaged
// When the stream's position moves against the clock (the music ran dry while the machine was
// busy, or skipped), the newest answers, on the whole, lie well to one side of the rest: from
// then on, only they count. (The mean of 16 answers strays by about 1.5 ms.)
const int SHIFT_ANSWERS = 16;
const double SHIFT_MS = 6.0;

struct Answer {
    double atMs = 0.0; // when it came
    double lead = 0.0; // the stream's position heard less the time of the answer, ms
};

struct LatencyWatch {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::uint64_t (*handedBytes)() = nullptr;
    std::uint64_t handedAtQuestion = 0;
    bool answered = false; // this question's answer has been taken
    std::string processId;
    std::minstd_rand random;
    std::mutex latest;
    // The last answers: constant while the stream plays evenly, but for the server's blocks, a
    // chunk on its way to the server or an answer that waited. The mean of those in the window,
    // less the highest and lowest eighth, is taken.
    Answer kept[ANSWERS_KEPT];
    int answers = 0;
    int since = 0;     // the first answer that counts (after a shift)
    double lead = 0.0; // what the answers that count say, once there is one
    int questions = 0;
};

LatencyWatch watch;

// The mean of the answers from `from` to `to` (not included) that came within WINDOW_MS of the
// last of them, less their highest and lowest eighth. Under the lock; `from` < `to`.
double meanLead(int from, int to) {
    from = std::max(from, to - ANSWERS_KEPT);
    const double newest = watch.kept[(to - 1) % ANSWERS_KEPT].atMs;
    double sorted[ANSWERS_KEPT];
    int n = 0;
    for (int i = from; i < to; ++i) {
        const Answer& answer = watch.kept[i % ANSWERS_KEPT];
        if (newest - answer.atMs <= WINDOW_MS) sorted[n++] = answer.lead;
    }
    std::sort(sorted, sorted + n);
    const int low = n / 8, high = n - n / 8;
    double sum = 0.0;
    for (int i = low; i < high; ++i)
        sum += sorted[i];
    return sum / (high - low);
}

// Whether the newest answers lie well to one side of those before them.
bool shifted() {
    const int newest = watch.answers - SHIFT_ANSWERS;
    if (newest - watch.since < SHIFT_ANSWERS) return false;
    return std::abs(meanLead(newest, watch.answers) - meanLead(watch.since, newest)) > SHIFT_MS;
}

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
    const double now = nowMs();
    std::lock_guard<std::mutex> lock(watch.latest);
    watch.kept[watch.answers % ANSWERS_KEPT] =
        Answer{now, double(handed) / bytesPerMs - latencyMs - now};
    watch.answers += 1;
    if (shifted()) watch.since = watch.answers - SHIFT_ANSWERS;
    watch.lead = meanLead(watch.since, watch.answers);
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
    const bool first = watch.questions < FIRST_QUESTIONS;
    std::uniform_int_distribution<pa_usec_t> wait(first ? FIRST_POLL_USEC_LEAST : POLL_USEC_LEAST,
                                                  first ? FIRST_POLL_USEC_MOST : POLL_USEC_MOST);
    pa_context_rttime_restart(watch.context, event, pa_rtclock_now() + wait(watch.random));
}

} // namespace

bool startLatencyWatch(std::uint64_t (*handedBytes)()) {
    stopLatencyWatch();
    watch.handedBytes = handedBytes;
    watch.processId = std::to_string(getpid());
    watch.questions = 0;
    watch.random.seed(static_cast<std::uint_fast32_t>(getpid()) ^
                      static_cast<std::uint_fast32_t>(pa_rtclock_now()));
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
    watch.since = 0;
}

bool latencyWatched() {
    return watch.loop != nullptr;
}

bool heardNow(double* milliseconds) {
    std::lock_guard<std::mutex> lock(watch.latest);
    if (watch.answers == watch.since) return false;
    *milliseconds = watch.lead + nowMs();
    return true;
}

} // namespace platform
