#pragma once
// The timeline of the live show with music: it keeps the picture on the music as it is heard.
// Its zero is the moment the music's first frame is heard; from there it runs on the
// millisecond timer and is pulled toward the position the audio device says is being heard,
// a little each frame, so that it never steps backwards and never jumps visibly, and no lag
// is left at the start or builds up over the show. Each frame is drawn for the moment its swap
// is expected (the time from reading the clock to the swap, as the last frames of its kind took
// it: each row of the timeline costs its own).
//
// Where the device cannot say what is heard, the show does not use it and runs on the timer, as
// the timeline without music does. The offline paths (the capture tool, the page's capture) do not
// use it: their timeline is the simulated timer, demoTimeAt.
//
// Main thread only; a plain record, stepped once per frame.
#include <cstdint>

// What kind of frame is drawn for timeline time `timelineMs` (the show: which rows run). Frames of
// one kind take alike from their step to their swap; a frame of another kind may take far more
// or far less, so each kind keeps a lead of its own.
using FrameKindAt = unsigned (*)(double timelineMs);

// How long a frame of one kind took when it was drawn ahead, before the show (draw_ahead.h).
struct FrameCost {
    unsigned kind = 0;
    double ms = 0.0;
};

// The smoothed time from reading the clock to the swap of one kind of frame.
struct FrameLead {
    unsigned kind = 0;
    double ms = 0.0;
    double aheadMs = -1.0; // its FrameCost; -1 where none was given
    int frames = 0;        // frames of the kind swapped so far
};
constexpr int FRAME_KINDS = 16; // the most kinds kept; more share the last one

struct MusicClock {
    bool started = false;         // the music's first frame has been heard
    double timelineMs = 0.0;      // the timeline at lastTimer, before the lead
    std::uint32_t lastTimer = 0;  // the millisecond timer at the last step
    double shownMs = 0.0;         // the last time handed out, lead included: never goes back
    double waitedMs = 0.0;        // how long the clock has held at 0 for the first frame
    FrameKindAt kindAt = nullptr; // null: every frame is of one kind
    FrameLead leads[FRAME_KINDS];
    int kinds = 0;        // leads in use
    int drawn = -1;       // the lead the last frame was drawn with; -1 before the first
    double firstMs = 0.0; // what the first frame is expected to take where no cost says
    // What frames of kinds with a cost took in the show, and their costs, smoothed alike: their
    // ratio says how much slower the show's frames are than those drawn ahead (the swap, what
    // else the pass does, a machine busier than it was before the show).
    double costedTookMs = 0.0;
    double costedAheadMs = 0.0;
};

// How the clock is pulled toward the music: the difference is taken up over PULL_MS, a little
// each frame, so that the wobble of what a device reports (a few milliseconds over a second or
// two) is averaged out, and by no more than PULL_RATE of the frame's own time (the timeline then
// runs at most 10 % fast or slow, which no eye follows); a difference larger than RESYNC_MS (the
// music stalled, or skipped after the machine stalled) is taken at once when the music is
// ahead, and waited out, holding still, when it is behind.
constexpr double PULL_MS = 2000.0;
constexpr double PULL_RATE = 0.1;
constexpr double RESYNC_MS = 150.0;
// The longest the timeline holds at 0 for the music's first frame to be heard; a device that
// has not said by then is taken to be unable to, and the timeline runs on the timer.
constexpr double HOLD_LIMIT_MS = 3000.0;
// The lead follows each frame's draw-to-swap time by this part of the change.
constexpr double LEAD_PART = 0.125;
// The most times slower than drawn ahead a kind's first frame is expected to be.
constexpr double MOST_SLOWER = 4.0;

// Starts the clock at the timer's `timerMs`, before anything is heard, expecting a frame to
// take `frameMs` from its step to its swap until frames have been drawn. With `kindAt`, each
// kind of frame has a lead of its own: the first frame of a kind among the `costCount` `costs`
// is expected to take its cost, as many times over as the frames before it took in the show
// over theirs (at least once, at most MOST_SLOWER times); any other kind starts from the lead
// of the frame before it.
void startMusicClock(MusicClock* clock, std::uint32_t timerMs, double frameMs = 0.0,
                     FrameKindAt kindAt = nullptr, const FrameCost* costs = nullptr,
                     int costCount = 0);

// The timeline time, in milliseconds, for a frame whose drawing begins at `timerMs`: `heard` says
// whether the device reported `heardMs`, the music's position heard at this moment (negative
// while its first frame is still on its way); false when it cannot say just now. 0 until the
// first frame is heard (at most HOLD_LIMIT_MS); where nothing is heard later, the timer runs on.
double musicClockStep(MusicClock* clock, std::uint32_t timerMs, bool heard, double heardMs);

// After the frame's swap, at the timer's `timerMs`: how long the frame took from its step to
// its swap, for the next frames' lead. The frames held at 0 draw nothing and do not count.
void musicClockSwapped(MusicClock* clock, std::uint32_t stepTimerMs, std::uint32_t timerMs);
