// The live timeline with music: zero when the first frame is heard, pulled toward the music
// heard a little each frame, never backwards, and the timer alone where the device is silent.
#include "app/music_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Steps the clock over `frames` frames of `frameMs`, the device hearing `heardAt(timer)`.
template <typename Heard>
double run(MusicClock* clock, std::uint32_t* timer, int frames, std::uint32_t frameMs,
           Heard heardAt, double* lowest = nullptr) {
    double last = 0.0;
    for (int i = 0; i < frames; ++i) {
        *timer += frameMs;
        double heard = 0.0;
        bool known = heardAt(*timer, &heard);
        double now = musicClockStep(clock, *timer, known, heard);
        if (lowest && now - last < *lowest) *lowest = now - last;
        last = now;
    }
    return last;
}

TEST(MusicClock, HoldsAtZeroUntilTheFirstFrameIsHeardThenStartsThere) {
    MusicClock clock;
    std::uint32_t timer = 1000;
    startMusicClock(&clock, timer);
    // The stream's start is on its way for 300 ms: nothing moves.
    double t = run(&clock, &timer, 30, 10, [](std::uint32_t now, double* ms) {
        *ms = double(now) - 1300.0;
        return true;
    });
    EXPECT_EQ(t, 0.0);
    t = run(&clock, &timer, 1, 10, [](std::uint32_t now, double* ms) {
        *ms = double(now) - 1300.0;
        return true;
    });
    EXPECT_DOUBLE_EQ(t, 10.0);
}

TEST(MusicClock, ADeviceThatNeverSaysLeavesTheTimerAfterTheHold) {
    MusicClock clock;
    std::uint32_t timer = 0xFFFFF000u; // across the timer's wrap
    startMusicClock(&clock, timer);
    auto silent = [](std::uint32_t, double*) { return false; };
    EXPECT_EQ(run(&clock, &timer, 299, 10, silent), 0.0);
    double t = run(&clock, &timer, 101, 10, silent);
    EXPECT_DOUBLE_EQ(t, 1000.0);
}

struct Drift {
    const char* name;
    double startDifference; // heard minus the timer's time, ms, once playing
    double rate;            // the music's speed against the timer
};

// Whatever the music does against the timer (ahead, behind, slower, faster, stalled, skipped),
// the clock ends on it and never steps back.
TEST(MusicClock, FollowsTheMusicInSmallStepsNeverBackwards) {
    const Drift cases[] = {
        {"music 40 ms ahead", 40.0, 1.0},     {"music 40 ms behind", -40.0, 1.0},
        {"music 0.2 % slow", 0.0, 0.998},     {"music 0.2 % fast", 0.0, 1.002},
        {"music stalls 400 ms", -400.0, 1.0}, {"music skips 400 ms", 400.0, 1.0},
    };
    for (const Drift& c : cases) {
        SCOPED_TRACE(c.name);
        MusicClock clock;
        std::uint32_t timer = 5000;
        startMusicClock(&clock, timer);
        auto heardAt = [&](std::uint32_t now, double* ms) {
            double since = double(now - 5000u);
            *ms = since < 100 ? since : 100 + (since - 100) * c.rate + c.startDifference;
            return true;
        };
        double lowest = 1e9;
        run(&clock, &timer, 10, 10, heardAt, &lowest); // starts on the music
        double t = run(&clock, &timer, 3000, 10, heardAt, &lowest);
        double heard = 0.0;
        heardAt(timer, &heard);
        // A music that runs at another speed is followed a little behind (0.2 % over the
        // pull's two seconds: 4 ms).
        EXPECT_NEAR(t, heard, c.rate == 1.0 ? 1.0 : 4.5);
        EXPECT_GE(lowest, 0.0);
    }
}

TEST(MusicClock, AFrameIsDrawnForTheMomentOfItsSwap) {
    MusicClock clock;
    std::uint32_t timer = 0;
    startMusicClock(&clock, timer);
    auto heardAt = [](std::uint32_t now, double* ms) {
        *ms = double(now);
        return true;
    };
    for (int i = 0; i < 100; ++i) {
        timer += 20;
        double heard = 0.0;
        heardAt(timer, &heard);
        musicClockStep(&clock, timer, true, heard);
        musicClockSwapped(&clock, timer, timer + 12); // each frame takes 12 ms to its swap
    }
    timer += 20;
    EXPECT_NEAR(musicClockStep(&clock, timer, true, double(timer)), double(timer) + 12.0, 0.5);
}

// The frames held at 0 draw nothing and are quick: the first frame that draws is expected to
// take what the show measured of a frame before the music started.
TEST(MusicClock, TheFirstDrawingFrameLeadsByTheMeasuredFrame) {
    MusicClock clock;
    std::uint32_t timer = 100;
    startMusicClock(&clock, timer, 12.0);
    for (int i = 0; i < 20; ++i) {
        timer += 1;
        EXPECT_EQ(musicClockStep(&clock, timer, true, -5.0), 0.0);
        musicClockSwapped(&clock, timer, timer + 1);
    }
    timer += 1;
    EXPECT_DOUBLE_EQ(musicClockStep(&clock, timer, true, 3.0), 15.0);
}

// A cut to a row that costs far less (or far more) than the one before it: its first frame is
// drawn for its own swap, as its cost drawn ahead and how much slower the show's frames were
// than theirs say, not with the lead of the heavier row; a kind with no cost starts from the
// lead of the frame before it; and each kind then follows its own frames.
unsigned rowOf(double timelineMs) {
    return timelineMs < 1000.0 ? 1u : timelineMs < 2000.0 ? 2u : 3u;
}

// Steps a clock through the three rows of rowOf, a frame of row r taking took[r] to its swap,
// 16 ms a frame or, `backToBack`, each frame starting as the one before swapped; for each row,
// the timer and the time shown at its first frame.
struct RowRun {
    std::uint32_t firstOf[4] = {};
    double shownFirst[4] = {};
    int stalls = 0;         // frames that showed the time of the frame before
    double worstMiss = 0.0; // the largest difference of a frame's time from its swap, ms
};

RowRun runRows(MusicClock* clock, std::uint32_t* timer, const double* took,
               bool backToBack = false) {
    RowRun run;
    double shown = 0.0, last = 0.0;
    std::uint32_t step = 16;
    while (shown < 3000.0) {
        *timer += step;
        shown = musicClockStep(clock, *timer, true, double(*timer));
        const unsigned row = rowOf(shown);
        if (run.firstOf[row] == 0) {
            run.firstOf[row] = *timer;
            run.shownFirst[row] = shown;
        }
        if (shown == last) ++run.stalls;
        if (shown > 100.0)
            run.worstMiss = std::max(run.worstMiss, std::abs(shown - (*timer + took[row])));
        last = shown;
        musicClockSwapped(clock, *timer, *timer + std::uint32_t(took[row]));
        if (backToBack) step = std::uint32_t(took[row]);
    }
    return run;
}

TEST(MusicClock, EachKindOfFrameLeadsByItsOwnTime) {
    MusicClock clock;
    std::uint32_t timer = 0;
    const FrameCost costs[] = {{1u, 8.0}, {2u, 2.0}}; // the show's frames take 1.5 times as long
    startMusicClock(&clock, timer, 8.0, rowOf, costs, 2);
    const double took[] = {0.0, 12.0, 3.0, 7.0}; // by row
    const RowRun run = runRows(&clock, &timer, took);
    EXPECT_NEAR(run.shownFirst[2], run.firstOf[2] + 3.0, 0.5);
    EXPECT_NEAR(run.shownFirst[3], run.firstOf[3] + 3.0, 0.5); // row 2's lead
    timer += 16;
    EXPECT_NEAR(musicClockStep(&clock, timer, true, double(timer)), timer + 7.0, 0.5);
}

// The machine got busier after the rows were drawn ahead: frames take twice their cost. The
// first frame of a heavier row is expected to take twice its own cost, not its cost and the
// half millisecond more that the light row's frames took over theirs.
TEST(MusicClock, ABusierMachineSlowsAHeavyFrameMoreThanALightOne) {
    MusicClock clock;
    std::uint32_t timer = 0;
    const FrameCost costs[] = {{1u, 8.0}, {2u, 0.5}, {3u, 2.0}};
    startMusicClock(&clock, timer, 8.0, rowOf, costs, 3);
    const double took[] = {0.0, 16.0, 1.0, 4.0};
    const RowRun run = runRows(&clock, &timer, took);
    EXPECT_NEAR(run.shownFirst[3], run.firstOf[3] + 4.0, 0.5);
}

// Frames back to back, and a cut from a row whose frames take 12 ms to one whose take 1: with
// the new row's lead the frame at the cut falls before it, with the old row's after it. It is
// drawn on one side, never for the time of the frame before (which would show it a whole frame
// late), and misses its swap by no more than half the difference.
TEST(MusicClock, AFrameAtACutToALighterRowIsDrawnOnTheNearerSide) {
    MusicClock clock;
    std::uint32_t timer = 0;
    const FrameCost costs[] = {{1u, 12.0}, {2u, 1.0}, {3u, 1.0}};
    startMusicClock(&clock, timer, 12.0, rowOf, costs, 3);
    const double took[] = {0.0, 12.0, 1.0, 1.0};
    const RowRun run = runRows(&clock, &timer, took, true);
    EXPECT_EQ(run.stalls, 0);
    EXPECT_LE(run.worstMiss, 6.0);
}

// A row whose frame drawn ahead was held up by the machine (20 ms where the show's take 3):
// the next row's first frame is not expected to take less than its own cost, which would hold
// the timeline still for the difference.
TEST(MusicClock, ACostHeldUpSaysNothingOfTheNextKind) {
    MusicClock clock;
    std::uint32_t timer = 0;
    const FrameCost costs[] = {{1u, 20.0}, {2u, 1.0}, {3u, 1.0}};
    startMusicClock(&clock, timer, 20.0, rowOf, costs, 3);
    const double took[] = {0.0, 3.0, 1.0, 1.0};
    const RowRun run = runRows(&clock, &timer, took);
    EXPECT_NEAR(run.shownFirst[2], run.firstOf[2] + 1.0, 0.5);
    EXPECT_NEAR(run.shownFirst[3], run.firstOf[3] + 1.0, 0.5);
    EXPECT_LE(run.stalls, 2); // the first frames after the start, the lead falling from 20 ms
}

} // namespace
