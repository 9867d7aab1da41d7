#include "app/music_clock.h"

#include <algorithm>
#include <cmath>

void startMusicClock(MusicClock* clock, std::uint32_t timerMs, double frameMs) {
    *clock = MusicClock{};
    clock->lastTimer = timerMs;
    clock->leadMs = frameMs;
}

double musicClockStep(MusicClock* clock, std::uint32_t timerMs, bool heard, double heardMs) {
    // Unsigned: right across the timer's wrap.
    const double elapsed = double(std::uint32_t(timerMs - clock->lastTimer));
    clock->lastTimer = timerMs;
    if (!clock->started) {
        clock->waitedMs += elapsed;
        if (heard && heardMs >= 0.0) {
            clock->started = true;
            clock->timelineMs = heardMs;
        } else if (clock->waitedMs >= HOLD_LIMIT_MS) {
            clock->started = true; // the device never said: the timer from here on
        }
    } else {
        const double predicted = clock->timelineMs + elapsed;
        double next = predicted;
        if (heard) {
            const double difference = heardMs - predicted;
            if (difference > RESYNC_MS) {
                next = heardMs;
            } else if (difference < -RESYNC_MS) {
                next = clock->timelineMs;
            } else {
                const double limit = elapsed * PULL_RATE;
                const double part = std::min(1.0, elapsed / PULL_MS);
                next = predicted + std::clamp(difference * part, -limit, limit);
            }
        }
        clock->timelineMs = std::max(next, clock->timelineMs);
    }
    if (!clock->started) return 0.0;
    clock->shownMs = std::max(clock->shownMs, clock->timelineMs + clock->leadMs);
    return clock->shownMs;
}

void musicClockSwapped(MusicClock* clock, std::uint32_t stepTimerMs, std::uint32_t timerMs) {
    if (clock->shownMs <= 0.0) return;
    const double took = double(std::uint32_t(timerMs - stepTimerMs));
    clock->leadMs += (took - clock->leadMs) * LEAD_PART;
}
