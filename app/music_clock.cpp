#include "app/music_clock.h"

#include <algorithm>
#include <cmath>

namespace {

// Halvings that find a cut between two times a few milliseconds apart, to well under one.
const int CUT_STEPS = 12;

// The lead kept for frames of `kind`: a new kind starts from `fromMs`.
int leadOf(MusicClock* clock, unsigned kind, double fromMs) {
    for (int i = 0; i < clock->kinds; ++i)
        if (clock->leads[i].kind == kind) return i;
    if (clock->kinds == FRAME_KINDS) return FRAME_KINDS - 1;
    FrameLead& lead = clock->leads[clock->kinds];
    lead = FrameLead{};
    lead.kind = kind;
    lead.ms = fromMs;
    return clock->kinds++;
}

// The lead a frame of the kind at `index` is drawn with.
double leadFor(const MusicClock& clock, int index) {
    const FrameLead& lead = clock.leads[index];
    // A frame in the show takes longer than drawn ahead (the swap, a busier machine), a heavy one
    // by more than a light one; one that took less (the machine held up the frame drawn ahead)
    // says nothing of another kind.
    if (lead.frames == 0 && lead.aheadMs >= 0.0) {
        const double slower =
            clock.costedAheadMs > 0.0
                ? std::clamp(clock.costedTookMs / clock.costedAheadMs, 1.0, MOST_SLOWER)
                : 1.0;
        return lead.aheadMs * slower;
    }
    return lead.ms;
}

} // namespace

void startMusicClock(MusicClock* clock, std::uint32_t timerMs, double frameMs, FrameKindAt kindAt,
                     const FrameCost* costs, int costCount) {
    *clock = MusicClock{};
    clock->lastTimer = timerMs;
    clock->firstMs = frameMs;
    clock->kindAt = kindAt;
    for (int i = 0; i < costCount; ++i)
        clock->leads[leadOf(clock, costs[i].kind, costs[i].ms)].aheadMs = costs[i].ms;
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
    // The kind of the frame is told by where the last frame's lead would put it.
    const double lastLead = clock->drawn < 0 ? clock->firstMs : leadFor(*clock, clock->drawn);
    const unsigned kind = clock->kindAt ? clock->kindAt(clock->timelineMs + lastLead) : 0u;
    clock->drawn = leadOf(clock, kind, lastLead);
    double at = clock->timelineMs + leadFor(*clock, clock->drawn);
    if (clock->kindAt && clock->kindAt(at) != kind) {
        // Next to a cut to a row with a shorter lead: with that lead the frame falls before the
        // cut, with the row before's after it. It is drawn just on the side of the cut where its
        // swap comes nearer to its time.
        double before = std::min(at, clock->timelineMs + lastLead);
        double after = std::max(at, clock->timelineMs + lastLead);
        const unsigned early = clock->kindAt(before);
        for (int step = 0; step < CUT_STEPS; ++step) {
            const double middle = 0.5 * (before + after);
            (clock->kindAt(middle) == early ? before : after) = middle;
        }
        const int beforeLead = leadOf(clock, early, lastLead);
        const int afterLead = leadOf(clock, clock->kindAt(after), lastLead);
        const double late = clock->timelineMs + leadFor(*clock, beforeLead) - before;
        const double soon = after - clock->timelineMs - leadFor(*clock, afterLead);
        clock->drawn = late <= soon ? beforeLead : afterLead;
        at = late <= soon ? before : after;
    }
    clock->shownMs = std::max(clock->shownMs, at);
    return clock->shownMs;
}

void musicClockSwapped(MusicClock* clock, std::uint32_t stepTimerMs, std::uint32_t timerMs) {
    if (clock->shownMs <= 0.0 || clock->drawn < 0) return;
    const double took = double(std::uint32_t(timerMs - stepTimerMs));
    FrameLead& lead = clock->leads[clock->drawn];
    lead.ms = leadFor(*clock, clock->drawn);
    lead.frames += 1;
    // A kind's first frames are averaged alike; then each new one counts by LEAD_PART.
    lead.ms += (took - lead.ms) * std::max(LEAD_PART, 1.0 / lead.frames);
    if (lead.aheadMs >= 0.0) {
        clock->costedTookMs += (took - clock->costedTookMs) * LEAD_PART;
        clock->costedAheadMs += (lead.aheadMs - clock->costedAheadMs) * LEAD_PART;
    }
}
