// The tick effects, on ticks 1 and above of a row, checked tick by tick.
#include "tests/music/sequencer_harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using harness::channel;
using harness::TickPlayer;
using harness::voice;

namespace {

// Plays ticks from the start of a module and reads one value after each tick.
struct TickSequence {
    const char* what;
    std::vector<const char*> rows; // one channel
    uint16_t speed;
    std::function<int32_t()> read;
    std::vector<int32_t> expected; // from tick 0 of row 0 on
    uint16_t flags = 1;
    int8_t finetune = 0;
    uint8_t sampleVolume = 64;
};

void playTicks(const TickSequence& s) {
    xmb::ModuleSpec m = harness::module(1, {}, 64, s.speed);
    m.flags = s.flags;
    m.instruments[0].samples[0].finetune = s.finetune;
    m.instruments[0].samples[0].volume = s.sampleVolume;
    for (size_t r = 0; r < s.rows.size(); ++r) {
        xmb::setCell(m.patterns[0], 1, int(r), 0, xmb::cell(s.rows[r]));
    }
    TickPlayer p(m);
    ASSERT_NE(p.song, nullptr);
    for (size_t t = 0; t < s.expected.size(); ++t) {
        p.tick();
        EXPECT_EQ(s.read(), s.expected[t]) << s.what << ", tick " << t;
    }
}

int32_t periodDelta() {
    return channel(0).periodDelta;
}
int32_t period() {
    return channel(0).period;
}
int32_t volume() {
    return channel(0).volume;
}
int32_t pan() {
    return channel(0).pan;
}
int32_t voiceVolume() {
    return int32_t(voice(0).volume);
}
int32_t voicePan() {
    return voice(0).pan;
}

TEST(TickEffects, Arpeggio) {
    // The offset is chosen by (speed - tick) mod 3: at speed 6, +y on ticks 1 and 4, +x on
    // ticks 2 and 5.
    const TickSequence sequences[] = {
        {"037 linear", {"C-4 01 .. 037"}, 6, periodDelta, {0, 448, 192, 0, 448, 192}},
        {"037 Amiga", {"C-4 01 .. 037"}, 6, periodDelta, {0, -570, -273, 0, -570, -273}, 0},
        {"037 Amiga with this tick's finetune",
         {"C-4 01 .. 037"},
         6,
         periodDelta,
         {0, -554, -265, 0, -554, -265},
         0,
         64},
        {"037 at speed 5: +x on ticks 1 and 4, +y on tick 3",
         {"C-4 01 .. 037"},
         5,
         periodDelta,
         {0, 192, 0, 448, 192}},
        {"037 at speed 4", {"C-4 01 .. 037"}, 4, periodDelta, {0, 0, 448, 192}},
        {"000 does nothing", {"C-4 01 .. 000"}, 6, periodDelta, {0, 0, 0, 0, 0, 0}},
        // The count is read in a table of 16: from 16 ticks before the row's end on it plays
        // the note at 16 and +y above.
        {"037 at speed 19", {"C-4 01 .. 037"}, 19, periodDelta, {0, 448, 448, 0, 0, 448, 192}},
        // Arpeggio notes are notes of the table around the one nearest the slid period: half
        // a semitone up (E18) still counts as C-4, a little more (E19) as C#4.
        {"0C0 after E18",
         {"C-4 01 .. ...", "... .. .. E18", "... .. .. 0C0"},
         2,
         periodDelta,
         {0, 0, 0, 0, 0, 4576 - 3840}},
        {"0C0 after E19",
         {"C-4 01 .. ...", "... .. .. E19", "... .. .. 0C0"},
         2,
         periodDelta,
         {0, 0, 0, 0, 0, 4572 - 3776}},
        // No arpeggio note lies above C-8, and there it has no finetune.
        {"033 from B-7", {"B-7 01 .. 033"}, 6, periodDelta, {0, 64, 64, 0}},
        {"033 from B-7 with finetune 64", {"B-7 01 .. 033"}, 6, periodDelta, {0, 32, 32, 0}, 1, 64},
        {"the period itself never moves",
         {"C-4 01 .. 0C7"},
         6,
         period,
         {4608, 4608, 4608, 4608, 4608, 4608}},
    };
    for (const TickSequence& s : sequences)
        playTicks(s);
}

TEST(TickEffects, VibratoBesideAVolumeColumnVibrato) {
    // B8 beside 41F: each tick vibrates twice, the volume column's depth 8 first, then the
    // effect's own depth 15, which the offset shows (sine 25 and 74 at positions 1 and 3).
    const TickSequence sequences[] = {
        {"B8 beside 41F", {"C-4 01 B8 41F"}, 3, periodDelta, {0, -8, -32}},
    };
    for (const TickSequence& s : sequences)
        playTicks(s);
}

TEST(TickEffects, GlissandoPlaysTheNoteNearestTheSlidPeriod) {
    // 308 slides 32 units a tick from C-4 (4608) to D-4 (4480); with E31 the voice plays the
    // nearest note (half way counts as the lower one) while the period slides on.
    const TickSequence sequences[] = {
        {"E31",
         {"C-4 01 .. E31", "D-4 .. .. 308", "... .. .. 300"},
         3,
         periodDelta,
         {0, 0, 0, 0, -32, 0, 0, -32, 0}},
        {"E30 turns it off",
         {"C-4 01 .. E31", "... .. .. E30", "D-4 .. .. 308"},
         3,
         periodDelta,
         {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const TickSequence& s : sequences)
        playTicks(s);
}

TEST(TickEffects, ToneportamentoThatReachedItsTargetReturnsToItAtOnce) {
    // D-4 is reached on row 1; 202 slides 16 units away; the next 301 puts the period back at
    // once. A new note gives a new target, slid to at the speed again.
    const TickSequence sequences[] = {
        {"301 after the target was reached",
         {"C-4 01 .. ...", "D-4 .. .. 3FF", "... .. .. 202", "... .. .. 301"},
         3,
         period,
         {4608, 4608, 4608, 4608, 4480, 4480, 4480, 4488, 4496, 4496, 4480, 4480}},
        // A note played plainly does not become the target: 3FF without a note slides
        // back to D-4, the last tone portamento's own note.
        {"3FF after a plain note",
         {"C-4 01 .. ...", "D-4 .. .. 3FF", "E-4 01 .. ...", "... .. .. 3FF"},
         2,
         period,
         {4608, 4608, 4608, 4480, 4352, 4352, 4352, 4480}},
        {"301 to a new note",
         {"C-4 01 .. ...", "D-4 .. .. 3FF", "... .. .. 202", "E-4 .. .. 301"},
         3,
         period,
         {4608, 4608, 4608, 4608, 4480, 4480, 4480, 4488, 4496, 4496, 4492, 4488}},
    };
    for (const TickSequence& s : sequences)
        playTicks(s);
}

TEST(TickEffects, Portamento) {
    const TickSequence sequences[] = {
        {"1FF stops at period 56",
         {"C-4 01", "... .. .. 1FF"},
         4,
         period,
         {1712, 1712, 1712, 1712, 1712, 692, 56, 56},
         0},
        {"101 then 100 repeats",
         {"C-4 01 .. 101", "... .. .. 100"},
         3,
         period,
         {4608, 4604, 4600, 4600, 4596, 4592}},
        {"2FF has no upper limit", {"C-4 01 .. 2FF"}, 3, period, {1712, 2732, 3752}, 0},
        {"periodDelta is cleared", {"C-4 01 .. 203"}, 3, periodDelta, {0, 0, 0}},
    };
    for (const TickSequence& s : sequences)
        playTicks(s);
}

TEST(TickEffects, PortamentoDownFallsToTheFrequencyFloor) {
    xmb::ModuleSpec m =
        harness::module(1, {"C-4 01 .. F1F", "... .. .. 2FF", "... .. .. 2FF", "... .. .. 2FF",
                            "... .. .. 2FF", "... .. .. 2FF", "... .. .. 2FF"});
    m.flags = 0;
    TickPlayer p(m);
    ASSERT_NE(p.song, nullptr);
    p.ticks(31 * 6 + 1);
    EXPECT_EQ(channel(0).period, 1712 + 5 * 30 * 1020);
    EXPECT_EQ(voice(0).speedInteger, 0u);
    EXPECT_EQ(voice(0).speedFraction, 9739154u); // 100 Hz
}

TEST(TickEffects, TonePortamento) {
    const TickSequence sequences[] = {
        {"down to the target, then stays",
         {"C-4 01", "G#4 .. .. 310"},
         10,
         period,
         {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4608, 4608, 4608,
          4608, 4544, 4480, 4416, 4352, 4288, 4224, 4160, 4096, 4096}},
        {"up to the target, not past it",
         {"G#4 01", "C-4 .. .. 3A0"},
         3,
         period,
         {4096, 4096, 4096, 4096, 4608, 4608}},
        {"300 continues with the remembered speed",
         {"C-4 01", "G#4 .. .. 310", "... .. .. 300"},
         3,
         period,
         {4608, 4608, 4608, 4608, 4544, 4480, 4480, 4416, 4352}},
        {"5xy slides the volume as well",
         {"C-4 01", "G#4 .. .. 502"},
         3,
         volume,
         {64, 64, 64, 64, 62, 60}},
        {"5xy keeps the last 3xx speed",
         {"C-4 01", "... .. .. 310", "G#4 .. .. 502"},
         3,
         period,
         {4608, 4608, 4608, 4608, 4608, 4608, 4608, 4544, 4480}},
    };
    for (const TickSequence& s : sequences)
        playTicks(s);
}

TEST(TickEffects, Vibrato) {
    const TickSequence sequences[] = {
        {"44F with an instrument", {"C-4 01 .. 44F"}, 6, periodDelta, {0, 0, -44, -84, -108, -116}},
        {"48F moves twice as fast", {"C-4 01 .. 48F"}, 6, periodDelta, {0, 0, -84, -116, -84, 0}},
        {"position wraps into the other half", {"C-4 01 .. 4F8"}, 4, periodDelta, {0, 0, -60, -12}},
        {"6xy slides the volume as well",
         {"C-4 01 .. 60F", "... .. .. 402"},
         3,
         volume,
         {64, 49, 34, 34, 34, 34}},
        {"volume column By per tick",
         {"C-4 01 A4", "... .. B8"},
         3,
         periodDelta,
         {0, 0, 0, 0, 0, -24}},
        {"volume column By keeps the running vibrato's offset on tick 0",
         {"C-4 01 .. 44F", "... .. B8"},
         3,
         periodDelta,
         {0, 0, -44, -44, -44, -56}},
        {"volume column By on tick 0 with the new depth",
         {"C-4 01 .. 44F", "... .. .. 400", "... .. BF"},
         3,
         periodDelta,
         {0, 0, -44, -84, -84, -108, -116, -116, -108}},
        {"the offset does not stay",
         {"C-4 01 .. 44F", "", ""},
         3,
         periodDelta,
         {0, 0, -44, 0, 0, 0}},
    };
    for (const TickSequence& s : sequences)
        playTicks(s);
}

TEST(TickEffects, VolumeColumnVibratoDepth) {
    // Row 0's 448 leaves speed 4 and depth 8; row 1 vibrates from the volume column alone.
    struct Case {
        const char* row1;
        uint8_t depth;
    } cases[] = {{"... .. B0", 8}, {"... .. B3", 3}}; // a depth of 0 keeps the remembered one
    for (const Case& c : cases) {
        TickPlayer p(harness::module(1, {"C-4 01 .. 448", c.row1}, 64, 4));
        ASSERT_NE(p.song, nullptr);
        p.ticks(5);
        for (int t = 1; t < 4; ++t) {
            p.tick();
            EXPECT_EQ(channel(0).vibratoDepth, c.depth) << c.row1 << ", tick " << t;
            EXPECT_NE(channel(0).periodDelta, 0) << c.row1 << ", tick " << t;
        }
    }
}

TEST(TickEffects, VibratoPositionAdvance) {
    TickPlayer p(harness::module(1, {"C-4 01 .. 4F8"}, 64, 7));
    ASSERT_NE(p.song, nullptr);
    const int8_t positions[] = {0, 15, 30, -19, -4, 11, 26};
    for (int t = 0; t < 7; ++t) {
        p.tick();
        EXPECT_EQ(channel(0).vibratoPos, positions[t]) << "tick " << t;
    }
}

TEST(TickEffects, TremoloIsLimitedToTheVolumeRange) {
    struct Case {
        uint8_t waveforms;
        int8_t position, vibratoPosition;
        uint8_t depth;
        int32_t volume, delta;
        int8_t nextPosition;
    } cases[] = {
        {0x10, 10, 0, 8, 60, 4, 11},    // ramp 80 x 8 >> 6 = 10, limited to +4
        {0x10, 10, 0, 8, 30, 10, 11},   //
        {0x10, -22, -1, 4, 3, -3, -21}, // ramp 175 x 4 >> 6 = 10, limited to -3
        {0x10, -22, -1, 4, 30, -10, -21},
        // The ramp's direction follows the vibrato's half cycle: 80 in the vibrato's first
        // half, 175 in its second, whichever half the tremolo is in.
        {0x10, -22, 0, 4, 30, -5, -21},
        {0x10, 10, -1, 8, 30, 21, 11},
        {0x20, 0, 0, 15, 0, 59, 1},    // square
        {0x30, 4, 0, 15, 0, 59, 5},    // 3 is a square too (a sine would give 22)
        {0x00, 0, 0, 15, 20, 0, 1},    // sine at 0
        {0x10, 31, 0, 4, 70, -6, -32}, // above 64 (Cxx): pulled back to 64; position wraps
        {0x10, 0, 0, 4, 10, 0, 1},
    };
    for (const Case& c : cases) {
        Channel ch{};
        ch.waveforms = c.waveforms;
        ch.tremoloPos = c.position;
        ch.vibratoPos = c.vibratoPosition;
        ch.tremoloDepth = c.depth;
        ch.tremoloSpeed = 1;
        ch.volume = c.volume;
        tremolo(ch);
        EXPECT_EQ(ch.volumeDelta, c.delta) << int(c.waveforms) << " at " << int(c.position);
        EXPECT_EQ(ch.tremoloPos, c.nextPosition) << int(c.waveforms) << " at " << int(c.position);
        EXPECT_EQ(ch.changes, CHANGE_VOLUME);
        EXPECT_EQ(ch.volume, c.volume);
    }
}

TEST(TickEffects, TremoloRowsHoldTheLastOffsetOnTickZero) {
    // Sine, speed 8, depth 15, at volume 32, speed 3: the offset reaches +32 on row 0's last
    // tick. Row 1's tick 0 keeps it while the tremolo goes on, unless the row sets the volume.
    struct Case {
        const char* row1;
        int32_t voiceVolume[6]; // rows 0 and 1, ticks 0 to 2
    } cases[] = {
        {"... .. .. 700", {63, 63, 127, 127, 127, 127}},
        {"... .. 30 700", {63, 63, 127, 63, 127, 127}},
        {"... .. .. ...", {63, 63, 127, 127, 127, 127}}, // the offset stays in the volume
    };
    for (const Case& c : cases) {
        TickPlayer p(harness::module(1, {"C-4 01 30 78F", c.row1}, 64, 3));
        ASSERT_NE(p.song, nullptr);
        for (int t = 0; t < 6; ++t) {
            p.tick();
            EXPECT_EQ(int32_t(voice(0).volume), c.voiceVolume[t]) << c.row1 << ", tick " << t;
        }
    }
}

TEST(TickEffects, VolumeSlides) {
    const TickSequence sequences[] = {
        {"A0F down", {"C-4 01 .. A0F"}, 6, volume, {64, 49, 34, 19, 4, 0}},
        {"A20 up, at most 64", {"C-4 01 30 A20"}, 4, volume, {32, 34, 36, 38}},
        {"A21: x wins", {"C-4 01 30 A21"}, 3, volume, {32, 34, 36}},
        {"A00 repeats", {"C-4 01 30 A02", "... .. .. A00"}, 3, volume, {32, 30, 28, 28, 26, 24}},
        {"Axy and 6xy share the memory",
         {"C-4 01 30 A03", "... .. .. 600"},
         3,
         volume,
         {32, 29, 26, 26, 23, 20}},
        {"6y on the later ticks, 8y on tick 0 only",
         {"C-4 01 62", "... .. 82"},
         4,
         volume,
         {64, 62, 60, 58, 56, 56, 56, 56}},
        {"7y on the later ticks, 9y on tick 0 only",
         {"C-4 01 72", "... .. 92"},
         3,
         volume,
         {40, 42, 44, 46, 46, 46},
         1,
         0,
         40},
        {"8y and 9y clamp", {"C-4 01 8F", "... .. 9F"}, 2, volume, {49, 49, 64, 64}},
        {"6y beside 9xx on a note without instrument",
         {"C-4 01 30", "C-4 .. 64 901"},
         3,
         volume,
         {32, 32, 32, 32, 28, 24}},
    };
    for (const TickSequence& s : sequences)
        playTicks(s);
}

TEST(TickEffects, PanningSlides) {
    const TickSequence sequences[] = {
        {"P40 up, at most 255",
         {"C-4 01 .. 8FA", "... .. .. P40"},
         3,
         pan,
         {250, 250, 250, 250, 254, 255}},
        {"P04 down, not below 0", {"C-4 01 .. 805", "... .. .. P04"}, 3, pan, {5, 5, 5, 5, 1, 0}},
        {"P00 repeats",
         {"C-4 01", "... .. .. P02", "... .. .. P00"},
         2,
         pan,
         {128, 128, 128, 126, 126, 124}},
        {"volume column Ey: not clamped",
         {"C-4 01 .. 8FF", "... .. EF"},
         3,
         pan,
         {255, 255, 255, 255, 270, 285}},
        {"the voice pan is clamped",
         {"C-4 01 .. 8FF", "... .. EF"},
         3,
         voicePan,
         {255, 255, 255, 255, 255, 255}},
        {"volume column Dy, on the later ticks", {"C-4 01 D5"}, 3, pan, {128, 123, 118}},
        {"volume column D0 pans fully left", {"C-4 01 D0"}, 3, voicePan, {128, 0, 0}},
        {"volume column E0 leaves the pan", {"C-4 01 E0"}, 3, voicePan, {128, 128, 128}},
    };
    for (const TickSequence& s : sequences)
        playTicks(s);
}

TEST(TickEffects, NoteCut) {
    const TickSequence sequences[] = {
        {"EC3 at speed 6", {"C-4 01 .. EC3"}, 6, voiceVolume, {127, 127, 127, 0, 0, 0}},
        {"EC0 cuts on tick 0", {"C-4 01 .. EC0"}, 6, voiceVolume, {0, 0, 0, 0, 0, 0}},
        {"EC0 over the volume column", {"C-4 01 30 EC0"}, 6, voiceVolume, {0, 0, 0, 0, 0, 0}},
        {"EC0 then a volume slide up",
         {"C-4 01 .. EC0", "... .. .. A20"},
         3,
         voiceVolume,
         {0, 0, 0, 0, 3, 7}},
        {"ECy past the row", {"C-4 01 .. EC9"}, 6, voiceVolume, {127, 127, 127, 127, 127, 127}},
    };
    for (const TickSequence& s : sequences)
        playTicks(s);
}

TEST(TickEffects, NoteDelay) {
    // Row 0 plays C-4 at volume 16, panned right; row 1 delays a note to tick 2.
    struct Case {
        const char* row1;
        int32_t period; // from tick 2
        int32_t volume;
        int32_t pan;
    } cases[] = {
        {"E-4 01 .. ED2", 4608 - 256, 64, 128}, // the instrument resets volume and panning
        {"E-4 01 30 ED2", 4608 - 256, 32, 128},
        {"E-4 .. .. ED2", 4608 - 256, 16, 255}, // without one they stay
        {"... .. .. ED2", 4608, 16, 255},       // no note: the last one again
        {"... .. 30 ED2", 4608, 32, 255},
    };
    for (const Case& c : cases) {
        TickPlayer p(harness::module(1, {"C-4 01 20 8FF", c.row1}, 64, 6));
        ASSERT_NE(p.song, nullptr);
        p.ticks(6);
        voice(0).position = 40;
        p.ticks(2); // ticks 0 and 1: the previous note sounds on
        EXPECT_EQ(voice(0).position, 40) << c.row1;
        EXPECT_EQ(voice(0).pan, 255) << c.row1;
        EXPECT_EQ(channel(0).period, 4608) << c.row1;
        EXPECT_EQ(channel(0).volume, 16) << c.row1;
        p.tick();
        EXPECT_EQ(voice(0).position, 0) << c.row1;
        EXPECT_EQ(channel(0).period, c.period) << c.row1;
        EXPECT_EQ(channel(0).volume, c.volume) << c.row1;
        EXPECT_EQ(voice(0).pan, c.pan) << c.row1;
        voice(0).position = 40;
        p.ticks(3); // no further trigger
        EXPECT_EQ(voice(0).position, 40) << c.row1;
    }
}

TEST(TickEffects, NoteDelayAndTheVolumeColumn) {
    // Row 0 plays C-4 at volume 32 (voice volume 63); row 1 delays its note (the same C-4).
    struct Case {
        const char* row1;
        std::vector<int32_t> voiceVolumes; // ticks 0 to 5 of row 1
    } cases[] = {
        {"... .. 65 ED3", {63, 53, 43, 33, 23, 13}}, // the slide is heard before the delay
        {"... .. 9F ED2", {63, 63, 63, 63, 63, 63}}, // a fine slide does not come again
        {"... .. 20 ED2", {63, 63, 31, 31, 31, 31}}, // the volume it sets waits for the delay
    };
    for (const Case& c : cases) {
        TickPlayer p(harness::module(1, {"C-4 01 30", c.row1}, 64, 6));
        ASSERT_NE(p.song, nullptr);
        p.ticks(6);
        for (int t = 0; t < 6; ++t) {
            p.tick();
            EXPECT_EQ(int32_t(voice(0).volume), c.voiceVolumes[size_t(t)])
                << c.row1 << ", tick " << t;
        }
    }
}

TEST(TickEffects, NoteDelayWithoutAnInstrumentRestartsTheEnvelope) {
    // The envelope of C-4 has ended by row 2; the delayed note there starts it again.
    xmb::ModuleSpec m = harness::module(1, {"C-4 01", "", "C-4 .. .. ED2"}, 64, 6);
    m.instruments[0].volume.points = {{0, 64}, {4, 64}, {8, 0}};
    m.instruments[0].volume.type = ENVELOPE_ON;
    TickPlayer p(m);
    ASSERT_NE(p.song, nullptr);
    p.ticks(14);
    EXPECT_EQ(channel(0).volEnvDone, 1);
    EXPECT_EQ(channel(0).volEnvValue, 0);
    p.tick();
    EXPECT_EQ(channel(0).volEnvDone, 0);
    EXPECT_EQ(channel(0).volEnvValue, 64);
    EXPECT_EQ(channel(0).volume, 64);
}

TEST(TickEffects, NoteDelayOfZeroPlaysOnTickZero) {
    struct Case {
        const char* row1;
        int32_t voiceVolume; // on every tick of the row
    } cases[] = {{"E-4 01 .. ED0", 127}, {"E-4 01 30 ED0", 63}, {"E-4 01 .. 000", 127}};
    for (const Case& c : cases) {
        TickPlayer p(harness::module(1, {"C-4 01 .. 8FF", c.row1, "... .. 60"}, 64, 6));
        ASSERT_NE(p.song, nullptr);
        p.ticks(6);
        for (int t = 0; t < 6; ++t) {
            voice(0).position = 40;
            p.tick();
            EXPECT_EQ(voice(0).position, t == 0 ? 0 : 40) << c.row1 << ", tick " << t;
            EXPECT_EQ(channel(0).period, 4608 - 256) << c.row1 << ", tick " << t;
            EXPECT_EQ(voice(0).pan, 128) << c.row1 << ", tick " << t;
            EXPECT_EQ(int32_t(voice(0).volume), c.voiceVolume) << c.row1 << ", tick " << t;
        }
    }
}

TEST(TickEffects, NoteDelayWithoutANoteReplaysTheLastNoteThatSounded) {
    // Row 1's E-4 waits for tick 7 at speed 6 and never sounds; ED2 in row 2 replays C-4.
    struct Case {
        const char* row1;
        int32_t period; // of the note that row 2 replays on its tick 2
    } cases[] = {{"E-4 01 .. ED7", 4608},
                 {"E-4 01 .. ED6", 4608},
                 {"E-4 01 .. ED5", 4352},
                 {"E-4 01", 4352},
                 {"E-4 01 .. 300", 4608}};
    for (const Case& c : cases) {
        TickPlayer p(harness::module(1, {"C-4 01", c.row1, "... .. .. ED2"}, 64, 6));
        ASSERT_NE(p.song, nullptr);
        p.ticks(12);
        EXPECT_NE(channel(0).targetPeriod, 0) << c.row1;
        p.ticks(2);
        voice(0).position = 40;
        p.tick();
        EXPECT_EQ(voice(0).position, 0) << c.row1;
        EXPECT_EQ(channel(0).period, c.period) << c.row1;
    }
}

TEST(TickEffects, NoteDelayWithAnInstrumentAloneReplaysTheNoteWithItsSample) {
    // Instrument 2's sample plays an octave higher, with a finetune of -16. Row 2 names an
    // instrument without a note and delays it: on tick 2 row 0's C-4 starts again, played by
    // that instrument's sample at its relative note and finetune.
    struct Case {
        const char* row2;
        int sample;     // instrument whose sample sounds from tick 2
        int32_t period; // from tick 2
    } cases[] = {
        {"... 02 .. ED2", 1, 3840 + 8}, // another instrument: its sample, octave and finetune
        {"... 01 .. ED2", 0, 4608},     // the same instrument: the same note again
        {"... .. .. ED2", 0, 4608},     // no instrument: the note that sounded
    };
    for (const Case& c : cases) {
        xmb::ModuleSpec m = harness::module(1, {"C-4 01", "", c.row2}, 64, 6);
        m.instruments.push_back(harness::toneInstrument());
        m.instruments[1].samples[0].relativeNote = 12;
        m.instruments[1].samples[0].finetune = -16;
        TickPlayer p(m);
        ASSERT_NE(p.song, nullptr);
        p.ticks(14);
        EXPECT_EQ(channel(0).period, 4608) << c.row2;
        voice(0).position = 40;
        p.tick();
        EXPECT_EQ(voice(0).position, 0) << c.row2;
        EXPECT_EQ(voice(0).sample, p.song->instruments[c.sample].samples[0]) << c.row2;
        EXPECT_EQ(channel(0).period, c.period) << c.row2;
        p.ticks(3);
        EXPECT_EQ(channel(0).period, c.period) << c.row2;
    }
}

// Ticks on which the voice restarts: the test moves the voice on after every tick.
std::vector<int> triggerTicks(const char* cell, uint16_t speed, int ticks) {
    TickPlayer p(harness::module(1, {"C-4 01", cell}, 64, speed));
    std::vector<int> triggered;
    if (p.song == nullptr) return triggered;
    p.ticks(speed);
    for (int t = 0; t < ticks; ++t) {
        voice(0).position = 40;
        p.tick();
        if (voice(0).position == 0) triggered.push_back(t);
    }
    return triggered;
}

TEST(TickEffects, Retriggers) {
    struct Case {
        const char* cell;
        uint16_t speed;
        int ticks;
        std::vector<int> triggered;
    } cases[] = {
        {"... .. .. E93", 6, 12, {3}}, // counted from the start of each row, not on tick 0
        {"... .. .. E91", 4, 4, {1, 2, 3}}, {"... .. .. E90", 6, 6, {0}}, // on tick 0 only
        {"... .. .. R24", 6, 6, {3}},       {"... .. .. R03", 7, 7, {2, 5}},
        {"... .. .. R80", 6, 6, {}}, // interval 0
        {"C-4 01 .. R01", 3, 3, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(triggerTicks(c.cell, c.speed, c.ticks), c.triggered) << c.cell;
    }
}

TEST(TickEffects, MultiRetriggerCountsOnAcrossRows) {
    // Every tick of every row with Rxy counts, tick 0 too unless a volume-column set-volume
    // above 0 stands beside it. Only an instrument number restarts the count: a note alone
    // or a key-off with an instrument does not.
    struct Case {
        const char* what;
        std::vector<const char*> rows;
        uint16_t speed;
        std::vector<int> triggered; // ticks from the start of the song
    } cases[] = {
        {"the note's tick 0 counts", {"C-4 01 .. R03", "... .. .. R00"}, 6, {0, 2, 5, 8, 11}},
        {"a set-volume keeps tick 0 out of the count",
         {"C-4 01 50 R03", "... .. 50 R00"},
         6,
         {0, 3, 7, 10}},
        {"a set-volume of 0 does not",
         {"C-4 01 .. R03", "... .. 10 R00", "... .. 50 R00"},
         6,
         {0, 2, 5, 8, 11, 15}},
        {"a note without an instrument does not restart the count",
         {"C-4 01 .. R04", "... .. .. R00", "C-4 .. .. R00"},
         6,
         {0, 3, 7, 11, 12, 15}},
        {"an instrument number restarts it, a key-off with one does not",
         {"C-4 01 .. R04", "... 01 .. R00", "=== 01 .. R00"},
         6,
         {0, 3, 9, 13, 17}},
        {"the count holds while another effect plays",
         {"C-4 01 .. R04", "... .. .. 000", "... .. .. R00"},
         6,
         {0, 3, 13, 17}},
        {"R01 on every tick", {"C-4 01 .. R01", "... .. .. R00"}, 3, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        xmb::ModuleSpec m = harness::module(1, {}, 64, c.speed);
        for (size_t r = 0; r < c.rows.size(); ++r)
            xmb::setCell(m.patterns[0], 1, int(r), 0, xmb::cell(c.rows[r]));
        TickPlayer p(m);
        ASSERT_NE(p.song, nullptr);
        std::vector<int> triggered;
        for (int t = 0; t < int(c.rows.size()) * c.speed; ++t) {
            voice(0).position = 40;
            p.tick();
            if (voice(0).position == 0) triggered.push_back(t);
        }
        EXPECT_EQ(triggered, c.triggered) << c.what;
    }
}

TEST(TickEffects, KeyOffOnTickXOfTheRow) {
    struct Case {
        const char* row1;
        int releaseTick; // -1: never
    } cases[] = {{"... .. .. K00", 0},  {"... .. .. K03", 3},  {"... .. .. K05", 5},
                 {"... .. .. K06", -1}, {"... .. .. K20", -1}, {"=== .. .. ...", 0}};
    for (const Case& c : cases) {
        TickPlayer p(harness::module(1, {"C-4 01", c.row1}, 64, 6));
        ASSERT_NE(p.song, nullptr);
        p.ticks(6);
        for (int t = 0; t < 6; ++t) {
            p.tick();
            const bool released = c.releaseTick >= 0 && t >= c.releaseTick;
            EXPECT_EQ(channel(0).keyReleased, released ? 1 : 0) << c.row1 << ", tick " << t;
            // No volume envelope: the key-off silences the instrument at once.
            EXPECT_EQ(int32_t(voice(0).volume), released ? 0 : 127) << c.row1 << ", tick " << t;
        }
    }
}

TEST(TickEffects, DelayedKeyOffSilencesOnItsTickAndNothingFadesAfter) {
    // Without volume envelope: the volume falls to 0 on tick 3; the delay then restarts the
    // fade-out as for a delayed note, so the volume row 2 sets is heard in full.
    xmb::ModuleSpec m = harness::module(1, {"C-4 01", "=== .. .. ED3", "... .. 50"}, 64, 6);
    m.instruments[0].fadeout = 1000;
    TickPlayer p(m);
    ASSERT_NE(p.song, nullptr);
    p.ticks(6);
    for (int t = 0; t < 12; ++t) {
        p.tick();
        EXPECT_EQ(int32_t(voice(0).volume), t >= 3 && t < 6 ? 0 : 127) << "tick " << t;
        EXPECT_EQ(channel(0).fadeoutVolume, 65536) << "tick " << t;
    }
}

TEST(TickEffects, KeyOffOnALaterTickReleasesTheSustainAndStartsTheFadeOut) {
    xmb::ModuleSpec m = harness::module(1, {"C-4 01", "... .. .. K02"}, 64, 4);
    m.instruments[0].volume.points = {{0, 64}, {2, 64}, {6, 0}};
    m.instruments[0].volume.type = ENVELOPE_ON | ENVELOPE_SUSTAIN;
    m.instruments[0].volume.sustain = 1;
    m.instruments[0].fadeout = 1000;
    TickPlayer p(m);
    ASSERT_NE(p.song, nullptr);
    // The fade-out starts on the key-off's tick, and the envelope leaves the sustain point
    // there: its next value comes a tick later.
    const int32_t fadeout[] = {65536, 65536, 65536, 65536, 65536, 65536, 63536, 61536, 59536};
    const int32_t envelope[] = {64, 64, 64, 64, 64, 64, 64, 48, 32};
    for (int t = 0; t < 9; ++t) {
        p.tick();
        EXPECT_EQ(channel(0).fadeoutVolume, fadeout[t]) << "tick " << t;
        EXPECT_EQ(channel(0).volEnvValue, envelope[t]) << "tick " << t;
    }
}

TEST(TickEffects, RetriggerVolumeTable) {
    const int32_t volumes[16] = {40, 39, 38, 36, 32, 24, 26, 20, 40, 41, 42, 44, 48, 56, 60, 64};
    for (int x = 0; x < 16; ++x) {
        const std::string cell = "C-4 01 38 R" + std::string(1, "0123456789ABCDEF"[x]) + "1";
        TickPlayer p(harness::module(1, {cell.c_str()}, 64, 2));
        ASSERT_NE(p.song, nullptr);
        p.tick();
        EXPECT_EQ(channel(0).volume, 40);
        p.tick();
        EXPECT_EQ(channel(0).volume, volumes[x]) << cell;
    }
    // Clamped to 0..64.
    TickPlayer low(harness::module(1, {"C-4 01 15 R51"}, 64, 2));
    ASSERT_NE(low.song, nullptr);
    low.ticks(2);
    EXPECT_EQ(channel(0).volume, 0);
}

TEST(TickEffects, GlobalVolumeSlideIsHeardAtTheNextVolumeUpdate) {
    TickPlayer p(harness::module(2, {"C-4 01 .. H04|C-4 01 .. A00", ""}, 64, 6));
    ASSERT_NE(p.song, nullptr);
    const int32_t global[] = {64, 60, 56, 52, 48, 44};
    for (int t = 0; t < 6; ++t) {
        p.tick();
        EXPECT_EQ(p.song->globalVolume, global[t]) << "tick " << t;
        EXPECT_EQ(int32_t(voice(0).volume), 127)
            << "tick " << t; // no volume update on this channel
        // Channel 1 updates its volume on every tick (A00 slides by 0).
        EXPECT_EQ(int32_t(voice(1).volume), global[t] * 255 / 128) << "tick " << t;
    }
    p.tick();
    EXPECT_EQ(int32_t(voice(0).volume), 44 * 255 / 128);
}

TEST(TickEffects, GlobalVolumeSlideLimits) {
    struct Case {
        const char* row0;
        const char* row1;
        int32_t global;
    } cases[] = {{"... .. .. G3C", "... .. .. H40", 64},
                 {"... .. .. G18", "... .. .. H0F", 0},
                 {"... .. .. G18", "... .. .. H21", 30}};
    for (const Case& c : cases) {
        TickPlayer p(harness::module(1, {c.row0, c.row1}, 64, 4));
        ASSERT_NE(p.song, nullptr);
        p.ticks(8);
        EXPECT_EQ(p.song->globalVolume, c.global) << c.row1;
    }
}

} // namespace
