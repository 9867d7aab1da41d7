// Pattern flow: the order table, restart, jumps, breaks, loops, pattern delay, speed and
// tempo, and what play does with song states outside the data model.
#include "tests/music/sequencer_harness.h"

#include "music/offline_render.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using harness::channel;
using harness::rowTrace;
using harness::TickPlayer;
using harness::voice;
using Rows = std::vector<std::pair<int, int>>;

namespace {

xmb::PatternSpec emptyPattern(int rows) {
    xmb::PatternSpec p;
    p.rows = rows;
    return p;
}

xmb::ModuleSpec flowModule(int channels, std::vector<xmb::PatternSpec> patterns,
                           std::vector<uint8_t> orders, uint16_t restart = 0, uint16_t speed = 1) {
    xmb::ModuleSpec m;
    m.channels = channels;
    m.patterns = std::move(patterns);
    m.orders = std::move(orders);
    m.restart = restart;
    m.speed = speed;
    m.instruments = {harness::toneInstrument()};
    return m;
}

// Ticks until the next row begins (the repeats of a delayed row included); returns how many
// ticks the row lasted.
int ticksOfRow(TickPlayer& p) {
    p.tick();
    const RowPosition start = rowInPlay;
    int ticks = 1;
    while ((p.song->tick != 0 || p.song->rowRepeat) && ticks < 1000) {
        p.tick();
        ++ticks;
    }
    EXPECT_EQ(rowInPlay.row, start.row);
    return ticks;
}

TEST(PatternFlow, OrderTableThenRestartPosition) {
    TickPlayer p(flowModule(1, {emptyPattern(2), emptyPattern(3)}, {0, 1, 0}, 1));
    ASSERT_NE(p.song, nullptr);
    EXPECT_EQ(rowTrace(p, 12), (Rows{{0, 0},
                                     {0, 1},
                                     {1, 0},
                                     {1, 1},
                                     {1, 2},
                                     {2, 0},
                                     {2, 1},
                                     {1, 0},
                                     {1, 1},
                                     {1, 2},
                                     {2, 0},
                                     {2, 1}}));
}

// The sequencer records the frame of the first row that play comes to again: there the song
// has been played through, whether by the order table's end, a jump or a break. Each tick
// counts the frames it lasts at the tempo it leaves behind.
TEST(PatternFlow, RecordsTheFrameWhereTheSongRestarts) {
    struct Case {
        const char* what;
        std::vector<xmb::PatternSpec> patterns;
        std::vector<uint8_t> orders;
        int restartTick; // -1: the song never restarts within the ticks played
    } cases[] = {
        {"the last row of the last order", {emptyPattern(2), emptyPattern(3)}, {0, 1}, 5},
        {"a jump back from the last order",
         {emptyPattern(2), xmb::pattern(1, {"... .. .. B00"}, 3)},
         {0, 1},
         3},
        // Rows not played yet: the song goes on to the first row it plays again.
        {"a break on the last order", {xmb::pattern(1, {"... .. .. D01"}, 2)}, {0}, 2},
        {"a break forward into the same pattern", {xmb::pattern(1, {"... .. .. D02"}, 4)}, {0}, 3},
        {"a jump back that never reaches the last order",
         {xmb::pattern(1, {"... .. .. ...", "... .. .. B00"}, 2), emptyPattern(2)},
         {0, 1},
         2},
        {"a pattern loop's repeats are part of the song",
         {xmb::pattern(1, {"", "... .. .. E60", "... .. .. E61", ""}, 4)},
         {0},
         6},
        {"an endless pattern loop never restarts",
         {xmb::pattern(1, {"... .. .. E60", "... .. .. E61", "... .. .. E61"}, 3)},
         {0},
         -1},
        {"a tempo change counts at the new tempo", {xmb::pattern(1, {"... .. .. F40"}, 2)}, {0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TickPlayer p(flowModule(1, c.patterns, c.orders));
        ASSERT_NE(p.song, nullptr);
        EXPECT_EQ(p.song->restartFrame, -1);
        p.ticks(20);
        // The frames of that many ticks at 2.5 / bpm s each, their fractions carried on.
        auto framesOf = [&](int64_t ticks) {
            return ticks * 5 * harness::RATE / (2 * p.song->bpm);
        };
        const int64_t expected = c.restartTick < 0 ? -1 : framesOf(c.restartTick);
        EXPECT_EQ(p.song->restartFrame, expected);
        EXPECT_EQ(p.song->framesPlayed, framesOf(20));
    }
}

TEST(PatternFlow, JumpsAndBreaks) {
    struct Case {
        std::vector<std::pair<int, const char*>> effects; // channel, cell of row 0
        std::pair<int, int> next;                         // (order, row) of the next row
    } cases[] = {
        {{{0, "... .. .. B05"}}, {0, 0}}, // at or past the song length: order 0
        {{{0, "... .. .. BFF"}}, {0, 0}},
        {{{0, "... .. .. B02"}}, {2, 0}},
        {{{0, "... .. .. B00"}}, {0, 0}},
        {{{0, "... .. .. D32"}}, {1, 32}},
        {{{0, "... .. .. D63"}}, {1, 63}},
        {{{0, "... .. .. D70"}}, {1, 0}}, // past row 63: row 0
        {{{0, "... .. .. D1A"}}, {1, 20}},
        {{{0, "... .. .. DFF"}}, {1, 0}},
        {{{0, "... .. .. B02"}, {3, "... .. .. D10"}}, {2, 10}},
        {{{0, "... .. .. D10"}, {3, "... .. .. B02"}}, {2, 0}},
        {{{1, "... .. .. D05"}, {2, "... .. .. D07"}}, {1, 7}},
    };
    for (const Case& c : cases) {
        xmb::PatternSpec first = emptyPattern(64);
        std::string what;
        for (const auto& [ch, text] : c.effects) {
            xmb::setCell(first, 4, 0, ch, xmb::cell(text));
            what += std::to_string(ch) + ":" + text + " ";
        }
        TickPlayer p(flowModule(4, {first, emptyPattern(64)}, {0, 1, 1, 1, 1}));
        ASSERT_NE(p.song, nullptr);
        const Rows rows = rowTrace(p, 2);
        EXPECT_EQ(rows[1], c.next) << what;
    }
}

// Every step past the last order position goes to the restart position, a break's too.
TEST(PatternFlow, BreakAtTheLastOrderPositionGoesToTheRestartPosition) {
    xmb::PatternSpec last = emptyPattern(8);
    xmb::setCell(last, 1, 0, 0, xmb::cell("... .. .. D05"));
    TickPlayer p(flowModule(1, {emptyPattern(8), last}, {0, 1}, 1));
    ASSERT_NE(p.song, nullptr);
    const Rows rows = rowTrace(p, 12);
    EXPECT_EQ(rows[8], (std::pair<int, int>{1, 0}));
    EXPECT_EQ(rows[9], (std::pair<int, int>{1, 5}));
    EXPECT_EQ(rows[11], (std::pair<int, int>{1, 7}));
}

TEST(PatternFlow, BreakToARowTheNextPatternLacksPlaysRowZero) {
    xmb::PatternSpec first = emptyPattern(64);
    xmb::setCell(first, 1, 0, 0, xmb::cell("... .. .. D32"));
    xmb::PatternSpec shorter = emptyPattern(16);
    xmb::setCell(shorter, 1, 0, 0, xmb::cell("C-4 01"));
    TickPlayer p(flowModule(1, {first, shorter}, {0, 1}));
    ASSERT_NE(p.song, nullptr);
    EXPECT_EQ(rowTrace(p, 4), (Rows{{0, 0}, {1, 0}, {1, 1}, {1, 2}}));
    EXPECT_EQ(p.song->row, 2);
    EXPECT_EQ(channel(0).note, 48); // row 0's note played
}

TEST(PatternFlow, PatternLoopPlaysItsRowsThreeTimes) {
    TickPlayer p(
        harness::module(1, {"", "", "", "", "... .. .. E60", "", "", "... .. .. E62"}, 64, 1));
    ASSERT_NE(p.song, nullptr);
    EXPECT_EQ(rowTrace(p, 17), (Rows{{0, 0},
                                     {0, 1},
                                     {0, 2},
                                     {0, 3},
                                     {0, 4},
                                     {0, 5},
                                     {0, 6},
                                     {0, 7},
                                     {0, 4},
                                     {0, 5},
                                     {0, 6},
                                     {0, 7},
                                     {0, 4},
                                     {0, 5},
                                     {0, 6},
                                     {0, 7},
                                     {0, 8}}));
    EXPECT_EQ(channel(0).loopCount, 0);
    EXPECT_EQ(channel(0).loopRow, 4);
}

// Loops, jumps and breaks share the row the next step goes to, as the tracker plays them: a
// loop's row names the next pattern's row when a jump or break of the same row comes first
// in the channels, and stays the next pattern's first row when the pattern ends by itself
// after the loop.
TEST(PatternFlow, LoopsJumpsAndBreaksShareTheNextRow) {
    struct Case {
        const char* name;
        std::vector<const char*> rows; // pattern 0, two channels; pattern 1 has 4 empty rows
        uint16_t restart;
        Rows expected;
    } cases[] = {
        {"a loop after a break in the same row: the next pattern at the loop row",
         {"", "|... .. .. E60", "... .. .. D00|... .. .. E61", ""},
         0,
         {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}}},
        {"a break after a loop in the same row: the break's row",
         {"", "... .. .. E60", "... .. .. E61|... .. .. D02", ""},
         0,
         {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {1, 3}}},
        {"a loop after a jump: the jump's order at the loop row",
         {"", "|... .. .. E60", "... .. .. B02|... .. .. E61", ""},
         0,
         {{0, 0}, {0, 1}, {0, 2}, {2, 1}, {2, 2}}},
        {"a pattern ending after a loop: the next one starts at the loop row",
         {"", "... .. .. E60", "... .. .. E61", ""},
         0,
         {{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}}},
        {"a jump past the song's end: the restart position",
         {"... .. .. B09"},
         1,
         {{0, 0}, {1, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xmb::PatternSpec first = emptyPattern(4);
        for (size_t row = 0; row < c.rows.size(); ++row) {
            const std::string text = c.rows[row];
            const size_t bar = text.find('|');
            xmb::setCell(first, 2, int(row), 0, xmb::cell(text.substr(0, bar)));
            if (bar != std::string::npos)
                xmb::setCell(first, 2, int(row), 1, xmb::cell(text.substr(bar + 1)));
        }
        TickPlayer p(flowModule(2, {first, emptyPattern(4)}, {0, 1, 1}, c.restart));
        ASSERT_NE(p.song, nullptr);
        EXPECT_EQ(rowTrace(p, int(c.expected.size())), c.expected);
    }
}

// The repeats of a delayed row count their ticks afresh: a note delay sounds in every one, and
// one at or past the speed in none.
TEST(PatternFlow, NoteDelaysInsideAPatternDelay) {
    struct Case {
        const char* row0;
        int triggers;
    } cases[] = {
        {"C-4 01 .. ED2|... .. .. EE2", 3},
        {"C-4 01 .. ED3|... .. .. EE1", 2},
        {"C-4 01 .. ED4|... .. .. EE2", 0}, // speed 4: tick 4 never comes
        {"C-4 01 .. ED2", 1},
    };
    for (const Case& c : cases) {
        TickPlayer p(harness::module(2, {c.row0, "", ""}, 64, 4));
        ASSERT_NE(p.song, nullptr);
        int triggers = 0;
        do {
            p.tick();
            if (channel(0).changes & CHANGE_TRIGGER) ++triggers;
        } while (rowInPlay.row == 0);
        // The trigger on the tick that started row 1, if any, is not row 0's.
        if (channel(0).changes & CHANGE_TRIGGER) --triggers;
        EXPECT_EQ(triggers, c.triggers) << c.row0;
    }
}

TEST(PatternFlow, PatternLoopWithoutStartGoesBackToRowZero) {
    TickPlayer p(harness::module(1, {"", "", "... .. .. E61"}, 64, 1));
    ASSERT_NE(p.song, nullptr);
    EXPECT_EQ(rowTrace(p, 7), (Rows{{0, 0}, {0, 1}, {0, 2}, {0, 0}, {0, 1}, {0, 2}, {0, 3}}));
}

TEST(PatternFlow, PatternLoopMovesRowDuringTheRowButTheTicksReadItsCells) {
    // Row 2 loops back to row 0 in channel 0 and slides channel 1 down on its ticks.
    TickPlayer p(harness::module(
        2, {"|C-4 01", "", "... .. .. E61|... .. .. A01", "|... .. .. A0F"}, 64, 3));
    ASSERT_NE(p.song, nullptr);
    p.ticks(6);
    p.tick(); // tick 0 of row 2
    EXPECT_EQ(p.song->row, 2);
    EXPECT_EQ(p.song->nextRow, 0); // the step to loopRow 0
    p.ticks(2);
    EXPECT_EQ(channel(1).volume, 62); // row 2's slide, not row 3's or nothing
    p.tick();
    EXPECT_EQ(rowInPlay.row, 0);
}

TEST(PatternFlow, PatternDelayRepeatsOneRow) {
    // EE2 at speed 6: the row plays 3 times 6 ticks, with tick effects on all but its first
    // tick; each repeat counts its ticks from 0 again.
    TickPlayer p(harness::module(2, {"C-4 01 .. EE2|C-4 01 .. A01", "", ""}, 64, 6));
    ASSERT_NE(p.song, nullptr);
    p.ticks(6);
    EXPECT_EQ(p.song->tick, 0);
    EXPECT_EQ(p.song->rowRepeat, 1);
    EXPECT_EQ(p.song->patternDelay, 1);
    p.ticks(12);
    EXPECT_EQ(channel(1).volume, 64 - 17);
    EXPECT_EQ(p.song->rowRepeat, 0);
    EXPECT_EQ(p.song->patternDelay, 0);
    EXPECT_EQ(rowInPlay.row, 0);
    EXPECT_EQ(ticksOfRow(p), 6);
    EXPECT_EQ(rowInPlay.row, 1);
    EXPECT_EQ(ticksOfRow(p), 6);
}

// How long a row lasts under pattern delays (EEy) and fine row delays (X6y) in several
// channels, at speed 6, as the tracker's recording of such rows times them.
TEST(PatternFlow, RowLengthUnderPatternAndFineRowDelays) {
    struct Case {
        const char* row0;
        int ticks;
    } cases[] = {
        // The last channel's EEy counts, also an EE0 after another channel's EE2.
        {"... .. .. EE3|... .. .. EE8|... .. .. EE2|... .. .. EE1", 12},
        {"|... .. .. EE2|... .. .. EE0", 6},
        // The X6y of all channels add their ticks to the row.
        {"... .. .. X61|... .. .. X68|... .. .. X62|... .. .. X6F", 6 + 1 + 8 + 2 + 15},
        {"|... .. .. X60|... .. .. X62", 8},
        // Under a pattern delay every play of the row lasts the added ticks.
        {"... .. .. EE8|... .. .. X6F|... .. .. X62|... .. .. EE2", 3 * (6 + 15 + 2)},
        // Other X commands add nothing; at speed 0 the row is its added ticks.
        {"... .. .. X12|... .. .. X22", 6},
        {"... .. .. F00|... .. .. X63", 3},
    };
    for (const Case& c : cases) {
        TickPlayer p(harness::module(4, {c.row0, "", ""}, 64, 6));
        ASSERT_NE(p.song, nullptr);
        EXPECT_EQ(ticksOfRow(p), c.ticks) << c.row0;
        // The next row is back to the speed's ticks.
        EXPECT_EQ(ticksOfRow(p), p.song->speed == 0 ? 1 : 6) << c.row0;
    }
}

TEST(PatternFlow, SpeedZeroMakesEveryTickARowTick) {
    TickPlayer p(harness::module(1, {"C-4 01", "... .. .. F00", "... .. .. A01", "", ""}, 64, 6));
    ASSERT_NE(p.song, nullptr);
    EXPECT_EQ(ticksOfRow(p), 6);
    for (int row = 1; row < 5; ++row) {
        p.tick();
        EXPECT_EQ(rowInPlay.row, row);
        EXPECT_EQ(p.song->tick, 0);
        EXPECT_EQ(p.song->speed, 0);
    }
    EXPECT_EQ(channel(0).volume, 64); // the slide of row 2 has no tick to run on
}

TEST(PatternFlow, SpeedZeroAndPatternDelay) {
    struct Case {
        const char* row0;
        int ticks;
    } cases[] = {
        // The row and its 2 repeats, a tick each at speed 0, whichever comes first.
        {"... .. .. EE2|... .. .. F00", 3},
        {"... .. .. F00|... .. .. EE2", 3},
    };
    for (const Case& c : cases) {
        TickPlayer p(harness::module(2, {c.row0, "", ""}, 64, 6));
        ASSERT_NE(p.song, nullptr);
        EXPECT_EQ(ticksOfRow(p), c.ticks) << c.row0;
        EXPECT_EQ(ticksOfRow(p), 1) << c.row0;
        EXPECT_EQ(ticksOfRow(p), 1) << c.row0;
    }
}

TEST(PatternFlow, SpeedAndTempo) {
    struct Case {
        const char* cell;
        int32_t speed, bpm, samplesPerTick;
    } cases[] = {
        {"... .. .. F1F", 31, 125, 882}, {"... .. .. F01", 1, 125, 882},
        {"... .. .. F20", 6, 32, 3445},  {"... .. .. F7D", 6, 125, 882},
        {"... .. .. FFF", 6, 255, 432},
    };
    for (const Case& c : cases) {
        TickPlayer p(harness::module(1, {c.cell}, 64, 6));
        ASSERT_NE(p.song, nullptr);
        p.tick();
        EXPECT_EQ(p.song->speed, c.speed) << c.cell;
        EXPECT_EQ(p.song->bpm, c.bpm) << c.cell;
        EXPECT_EQ(p.song->samplesPerTick, c.samplesPerTick) << c.cell;
    }
}

// A tick lasts 2.5 / bpm s, which is seldom a whole number of frames: the fraction is carried
// from tick to tick, so that a song lasts as long at every output rate, to within a frame of
// the slowest.
TEST(PatternFlow, TheSongLastsAsLongAtEveryOutputRate) {
    struct Case {
        const char* row0;
        const char* row8; // halfway: a tempo change, or nothing
        double seconds;   // 48 ticks at each half's tempo
    } cases[] = {
        {"... .. .. F61", "", 96 * 2.5 / 97},
        {"... .. .. F80", "", 96 * 2.5 / 128},
        {"... .. .. F82", "", 96 * 2.5 / 130},
        {"... .. .. FFF", "", 96 * 2.5 / 255},
        {"... .. .. F7D", "... .. .. F49", 48 * 2.5 / 125 + 48 * 2.5 / 73},
    };
    for (const Case& c : cases) {
        xmb::ModuleSpec m = harness::module(1, {c.row0}, 16, 6);
        xmb::setCell(m.patterns[0], 1, 8, 0, xmb::cell(c.row8));
        for (const int32_t rate : {8000, 11025, 22050, 44100, 48000, 96000}) {
            Song* song = xmb::load(m);
            ASSERT_NE(song, nullptr);
            const int64_t frames =
                renderSong(song, rate, int64_t(rate) * 60, true, [](const int16_t*, int32_t) {});
            releaseSong(song);
            EXPECT_NEAR(double(frames) / rate, c.seconds, 1.0 / 8000)
                << c.row0 << " " << c.row8 << " at " << rate << " Hz";
        }
    }
}

// Song states the loader never produces, made by editing a loaded song: play goes on without
// reading outside the song's tables.
TEST(PatternFlow, StatesOutsideTheDataModel) {
    {
        SCOPED_TRACE("a pattern of 0 rows plays as one empty row");
        xmb::PatternSpec notes = emptyPattern(2);
        xmb::setCell(notes, 1, 0, 0, xmb::cell("C-4 01"));
        TickPlayer p(flowModule(1, {notes, emptyPattern(4)}, {0, 1, 0}));
        ASSERT_NE(p.song, nullptr);
        p.song->patterns[1].rows = 0;
        EXPECT_EQ(rowTrace(p, 6), (Rows{{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {0, 0}}));
    }
    {
        SCOPED_TRACE("an order entry past the patterns plays as one empty row");
        TickPlayer p(flowModule(1, {emptyPattern(2)}, {0, 0, 0}));
        ASSERT_NE(p.song, nullptr);
        p.song->orderTable[1] = 200;
        EXPECT_EQ(rowTrace(p, 5), (Rows{{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}}));
    }
    for (int16_t restart : {int16_t(2), int16_t(7), int16_t(-1)}) {
        SCOPED_TRACE("a restart position outside the song restarts at order 0: " +
                     std::to_string(restart));
        TickPlayer p(flowModule(1, {emptyPattern(1)}, {0, 0}, 1));
        ASSERT_NE(p.song, nullptr);
        p.song->restartPosition = restart;
        EXPECT_EQ(rowTrace(p, 4), (Rows{{0, 0}, {1, 0}, {0, 0}, {1, 0}}));
    }
    {
        SCOPED_TRACE("a song length past the order table");
        TickPlayer p(flowModule(1, {emptyPattern(1)}, {0}));
        ASSERT_NE(p.song, nullptr);
        p.song->songLength = 300;
        const Rows rows = rowTrace(p, 301);
        EXPECT_EQ(rows[255], (std::pair<int, int>{255, 0}));
        EXPECT_EQ(rows[299], (std::pair<int, int>{299, 0}));
        EXPECT_EQ(rows[300], (std::pair<int, int>{0, 0}));
    }
    {
        SCOPED_TRACE("a song length of 0");
        xmb::PatternSpec jump = emptyPattern(3);
        xmb::setCell(jump, 1, 1, 0, xmb::cell("... .. .. B03"));
        TickPlayer p(flowModule(1, {jump}, {0}));
        ASSERT_NE(p.song, nullptr);
        p.song->songLength = 0;
        EXPECT_EQ(rowTrace(p, 4), (Rows{{0, 0}, {0, 1}, {0, 0}, {0, 1}}));
    }
}

TEST(PatternFlow, NotesOutsideTheSampleMapPlayTheSilentSample) {
    for (uint8_t note : {uint8_t(97), uint8_t(150), uint8_t(254)}) {
        TickPlayer p(harness::module(1, {"C-4 01", "C-4 01 .. E5F"}, 64, 1));
        ASSERT_NE(p.song, nullptr);
        p.cell(0, 1, 0).note = note;
        p.tick();
        EXPECT_EQ(voice(0).sample, p.song->instruments[0].samples[0]);
        p.tick();
        EXPECT_EQ(channel(0).note, note - 1) << int(note);
        EXPECT_EQ(voice(0).sample, &dummySample) << int(note);
        EXPECT_EQ(dummySample.finetune, 0) << "E5y must not write the shared silent sample";
        EXPECT_EQ(p.song->instruments[0].samples[0]->finetune, 0);
    }
}

TEST(PatternFlow, InstrumentPastTheCountPlaysTheSilentSample) {
    TickPlayer p(harness::module(1, {"C-4 01", "D-4 05 .. L10"}, 64, 1));
    ASSERT_NE(p.song, nullptr);
    p.ticks(2);
    EXPECT_EQ(channel(0).instrument, 4);
    EXPECT_EQ(voice(0).sample, &dummySample);
    EXPECT_EQ(channel(0).volume, 0); // the silent sample's default volume
}

// The real path: playSong's reset and pre-fill run the song's first ticks through mixBlock.
TEST(PatternFlow, PreFillRunsTheFirstTicks) {
    setOutputRate(44100);
    Song* song = xmb::load(harness::module(1, {"C-4 01", "D-4 01"}, 64, 6));
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(startPlayback(song));
    // Four blocks of 884 frames at 882 frames per tick: ticks 0 to 4 of row 0 have run.
    EXPECT_EQ(song->tick, 5);
    EXPECT_EQ(song->row, 0);
    EXPECT_EQ(song->samplesLeftInTick, 5 * 882 - 4 * 884);
    EXPECT_EQ(channel(0).period, 4608);
    mixBlock(); // tick 5
    EXPECT_EQ(song->tick, 0);
    EXPECT_EQ(song->nextRow, 1);
    mixBlock(); // tick 0 of row 1
    EXPECT_EQ(song->row, 1);
    EXPECT_EQ(channel(0).period, 4608 - 128);
    EXPECT_TRUE(stopSong(song));
    releaseSong(song);
}

} // namespace
