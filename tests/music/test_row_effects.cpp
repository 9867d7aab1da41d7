// Row processing: notes and instruments on tick 0, the volume column and the tick-0 part of
// the effects.
#include "tests/music/sequencer_harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using harness::channel;
using harness::TickPlayer;
using harness::voice;

namespace {

// Plays each row's tick 0 only (speed 1) and reads one value after each row.
struct RowSequence {
    const char* what;
    std::vector<const char*> rows;
    std::function<int32_t()> read;
    std::vector<int32_t> expected;
};

void playRows(const RowSequence& s) {
    xmb::ModuleSpec m = harness::module(1, {}, 64, 1);
    for (size_t r = 0; r < s.rows.size(); ++r) {
        xmb::setCell(m.patterns[0], 1, int(r), 0, xmb::cell(s.rows[r]));
    }
    TickPlayer p(m);
    ASSERT_NE(p.song, nullptr);
    for (size_t r = 0; r < s.expected.size(); ++r) {
        p.tick();
        EXPECT_EQ(s.read(), s.expected[r]) << s.what << ", row " << r << ": " << s.rows[r];
    }
}

TEST(RowEffects, InstrumentWithoutNoteResetsWithoutRestarting) {
    TickPlayer p(harness::module(1, {"C-4 01 .. C20", "===", "... 01"}, 64, 1));
    ASSERT_NE(p.song, nullptr);
    p.tick();
    EXPECT_EQ(channel(0).volume, 32);
    EXPECT_EQ(int32_t(voice(0).volume), 63);
    voice(0).position = 50; // as if the mixer had played on
    p.tick();
    EXPECT_EQ(channel(0).keyReleased, 1);
    EXPECT_EQ(channel(0).volume, 0); // key-off without volume envelope: silent at once
    EXPECT_EQ(int32_t(voice(0).volume), 0);
    p.tick();
    EXPECT_EQ(channel(0).keyReleased, 0);
    EXPECT_EQ(channel(0).volume, 64);
    EXPECT_EQ(channel(0).volEnvValue, 64);
    EXPECT_EQ(channel(0).fadeoutVolume, 65536);
    EXPECT_EQ(int32_t(voice(0).volume), 127);
    EXPECT_EQ(voice(0).position, 50); // not restarted
}

TEST(RowEffects, NotesOutOfTheRange) {
    // Relative note -1: C-0 lies below the range. After D-0 (period 7616) it restarts the
    // sample at D-0's pitch; as the channel's first note it plays at no pitch at all.
    // Relative note +30: E-7 is the highest note (A#9, period 128); F-7 above it is not played.
    struct Case {
        int8_t relativeNote;
        std::vector<const char*> rows;
        bool triggered;
        int32_t period;
        uint32_t speedInteger, speedFraction;
    } cases[] = {
        {-1, {"D-0 01", "C-0 01"}, true, 7616, 0, 53857526}, // D-0 plays at 553 Hz
        {-1, {"C-0 01"}, true, 0, 0, 0},
        {30, {"E-7 01", "F-7 01"}, false, 128, 10, 3490220929u},
    };
    for (const Case& c : cases) {
        xmb::ModuleSpec m = harness::module(1, {});
        m.instruments[0].samples[0].relativeNote = c.relativeNote;
        for (size_t r = 0; r < c.rows.size(); ++r)
            xmb::setCell(m.patterns[0], 1, int(r), 0, xmb::cell(c.rows[r]));
        TickPlayer p(m);
        ASSERT_NE(p.song, nullptr);
        p.ticks(6 * int(c.rows.size() - 1) + 1);
        const std::string what = c.rows.back();
        EXPECT_EQ((channel(0).changes & CHANGE_TRIGGER) != 0, c.triggered) << what;
        EXPECT_EQ(channel(0).period, c.period) << what;
        EXPECT_EQ(voice(0).speedInteger, c.speedInteger) << what;
        EXPECT_EQ(voice(0).speedFraction, c.speedFraction) << what;
    }
}

TEST(RowEffects, PortamentoCellKeepsNoteInstrumentAndSample) {
    for (const char* slide : {"E-4 02 .. 310", "E-4 02 .. 500"}) {
        xmb::ModuleSpec m = harness::module(1, {"C-4 01 .. C10", slide}, 64, 1);
        m.instruments[0].samples[0].volume = 50;
        m.instruments.push_back(harness::toneInstrument());
        m.instruments[1].samples[0].volume = 20;
        TickPlayer p(m);
        ASSERT_NE(p.song, nullptr);
        p.tick();
        voice(0).position = 40;
        p.tick();
        const Channel& c = channel(0);
        EXPECT_EQ(c.instrument, 0) << slide;
        EXPECT_EQ(c.note, 48) << slide;
        EXPECT_EQ(c.period, 4608) << slide;
        EXPECT_EQ(c.targetPeriod, 4608 - 256) << slide;
        EXPECT_EQ(c.tonePortaTarget, 4608 - 256) << slide;
        EXPECT_EQ(c.volume, 50) << slide << ": reset from the sample still playing";
        EXPECT_EQ(voice(0).position, 40) << slide;
        EXPECT_EQ(voice(0).sample, p.song->instruments[0].samples[0]) << slide;
    }
}

TEST(RowEffects, VolumeColumnTonePortamento) {
    // C-4 (period 4608) plays; row 2 slides to E-4 (4352) at speed 4.
    struct Case {
        const char* row1;
        std::vector<int32_t> periods; // after ticks 0 to 3 of row 1
        int restartTick;              // -1: the voice is not restarted
    } cases[] = {
        {"E-4 .. F2", {4608, 4480, 4352, 4352}, -1},     // 32 x 4 per tick, no jump
        {"E-4 .. F1 301", {4608, 4480, 4352, 4352}, -1}, // beside 3xx: twice a tick, Mx's speed
        {"E-4 .. F1 500", {4608, 4480, 4352, 4352}, -1},
        {"E-4 .. F0 300", {4608, 4592, 4576, 4560}, -1}, // both memories are one: 02 from row 0
        {"E-4 .. F2 ED1", {4608, 4352, 4352, 4352}, 1},  // a delayed note plays instead
    };
    for (const Case& c : cases) {
        // Row 1's 302 slides nowhere (the note is its own target) and leaves the speed 2.
        TickPlayer p(harness::module(1, {"C-4 01", "... .. .. 302", c.row1}, 64, 4));
        ASSERT_NE(p.song, nullptr);
        p.ticks(8);
        int restarted = -1;
        for (int t = 0; t < 4; ++t) {
            voice(0).position = 40;
            p.tick();
            if (voice(0).position == 0 && restarted < 0) restarted = t;
            EXPECT_EQ(channel(0).period, c.periods[size_t(t)]) << c.row1 << ", tick " << t;
        }
        EXPECT_EQ(restarted, c.restartTick) << c.row1;
    }
}

// Beside a delayed note the volume column's tone portamento neither takes its speed nor aims
// at the note: its ticks slide on at the old speed toward the old target, the note plays as
// it is when it comes, and the slide goes on from there.
TEST(RowEffects, VolumeColumnTonePortamentoBesideADelayedNote) {
    // Row 1 slides from C-4 (4608) toward E-5 (3584) at F1: 64 a tick.
    struct Case {
        const char* row2;
        std::vector<int32_t> periods; // after ticks 0 to 3 of row 2
    } cases[] = {
        {"C-3 01 FF ED2", {4416, 4352, 5376, 5312}}, // C-3 on tick 2, then on toward E-5
        {"C-3 01 FF ED7", {4416, 4352, 4288, 4224}}, // the note never comes at speed 4
        {"C-3 .. F0 ED1", {4416, 5376, 5312, 5248}},
        {"C-3 01 FF", {4416, 5376, 5376, 5376}}, // without a delay: C-3 is the target, at FF
    };
    for (const Case& c : cases) {
        TickPlayer p(harness::module(1, {"C-4 01", "E-5 01 F1", c.row2}, 64, 4));
        ASSERT_NE(p.song, nullptr);
        p.ticks(8);
        for (int t = 0; t < 4; ++t) {
            p.tick();
            EXPECT_EQ(channel(0).period, c.periods[size_t(t)]) << c.row2 << ", tick " << t;
        }
    }
}

TEST(RowEffects, KeyOffAndKxx) {
    // Row 0 plays C-4 at full volume, centred; the key-off cell follows, then one more row.
    struct Case {
        const char* row1;
        const char* row2;
        int32_t voiceVolume; // after row 2
        uint8_t released;
        bool restarted; // the voice started again in row 1 or 2
    } cases[] = {
        {"===", "", 0, 1, false},
        {"... .. .. K00", "", 0, 1, false},
        {"... .. .. K20", "", 127, 0, false}, // tick 32 never comes
        {"C-4 .. .. K00", "", 0, 1, false},   // the note beside K00 is not played
        {"C-4 01 .. K00", "", 127, 1, false}, // the instrument number gives the volume back
        {"=== 01", "", 127, 1, false},        // and the key stays released
        {"=== .. 20", "", 31, 1, false},      // the volume column sets the volume after it
        {"===", "... .. 50", 127, 1, false},  // so does a later volume command
        {"===", "C-4", 0, 1, true},           // a note alone leaves the volume at 0
        {"... .. .. 000", "", 127, 0, false},
    };
    for (const Case& c : cases) {
        TickPlayer p(harness::module(1, {"C-4 01", c.row1, c.row2}, 64, 1));
        ASSERT_NE(p.song, nullptr);
        p.tick();
        voice(0).position = 40;
        p.ticks(2);
        EXPECT_EQ(int32_t(voice(0).volume), c.voiceVolume) << c.row1 << ", " << c.row2;
        EXPECT_EQ(channel(0).keyReleased, c.released) << c.row1 << ", " << c.row2;
        EXPECT_EQ(voice(0).position == 0, c.restarted) << c.row1 << ", " << c.row2;
        EXPECT_EQ(voice(0).pan, 128) << c.row1 << ", " << c.row2;
    }
}

TEST(RowEffects, KeyOffIgnoresVolumeColumnPanning) {
    for (const char* row1 : {"=== .. C0", "=== .. C0 ED2", "... .. C0 K00"}) {
        TickPlayer p(harness::module(1, {"C-4 01", row1}, 64, 4));
        ASSERT_NE(p.song, nullptr);
        p.ticks(8);
        EXPECT_EQ(channel(0).pan, 128) << row1;
        EXPECT_EQ(int32_t(voice(0).volume), 0) << row1;
    }
}

TEST(RowEffects, FadeOutBeginsOnTheKeyOffTick) {
    xmb::ModuleSpec m = harness::module(1, {"C-4 01", "==="}, 64, 1);
    m.instruments[0].volume.points = {{0, 64}, {10, 64}};
    m.instruments[0].volume.type = ENVELOPE_ON;
    m.instruments[0].fadeout = 1000;
    TickPlayer p(m);
    ASSERT_NE(p.song, nullptr);
    p.tick();
    EXPECT_EQ(channel(0).fadeoutVolume, 65536);
    p.tick();
    EXPECT_EQ(channel(0).volEnvValue, 64); // with an envelope the key-off only releases it
    EXPECT_EQ(channel(0).fadeoutVolume, 65536 - 2000);
}

TEST(RowEffects, EndedTremoloLeavesItsLastOffsetInTheVolume) {
    struct Case {
        const char* row1;
        int32_t volume;
    } cases[] = {{"", 16 + 31}, {"... .. .. 700", 16}, {"... .. .. A00", 16 + 31}};
    for (const Case& c : cases) {
        // Tremolo speed 15, depth 8, at speed 3: tick 2 uses position 15 (sine 254): +31.
        TickPlayer p(harness::module(1, {"C-4 01 20 7F8", c.row1}, 64, 3));
        ASSERT_NE(p.song, nullptr);
        p.ticks(3);
        EXPECT_EQ(channel(0).volumeDelta, 31);
        EXPECT_EQ(channel(0).volume, 16);
        p.tick();
        EXPECT_EQ(channel(0).volume, c.volume) << "row 1: " << c.row1;
    }
}

TEST(RowEffects, GlobalVolumeReachesLaterChannelsOfTheRowFirst) {
    TickPlayer p(harness::module(
        7, {"C-4 01|C-4 01|C-4 01|C-4 01|C-4 01|C-4 01|C-4 01", "|||||... .. .. G20|"}, 64, 1));
    ASSERT_NE(p.song, nullptr);
    p.ticks(2);
    EXPECT_EQ(p.song->globalVolume, 32);
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(int32_t(voice(c).volume), c < 5 ? 127 : 63) << "channel " << c;
    p.tick();
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(int32_t(voice(c).volume), 63) << "channel " << c;
}

TEST(RowEffects, SetVolumeAndGlobalVolume) {
    struct Case {
        const char* cell;
        int32_t volume, global, voiceVolume;
    } cases[] = {
        {"C-4 01 .. C50", 80, 64, 159}, // no upper limit on the channel volume
        {"C-4 01 .. CFF", 255, 64, 508}, {"C-4 01 .. C40", 64, 64, 127},
        {"C-4 01 .. C00", 0, 64, 0},     {"C-4 01 .. G50", 64, 64, 127}, // limited to 64
        {"C-4 01 .. G20", 64, 32, 63},   {"C-4 01 .. G00", 64, 0, 0},
    };
    for (const Case& c : cases) {
        TickPlayer p(harness::module(1, {c.cell}, 64, 1));
        ASSERT_NE(p.song, nullptr);
        p.tick();
        EXPECT_EQ(channel(0).volume, c.volume) << c.cell;
        EXPECT_EQ(p.song->globalVolume, c.global) << c.cell;
        EXPECT_EQ(int32_t(voice(0).volume), c.voiceVolume) << c.cell;
    }
}

TEST(RowEffects, SampleOffset) {
    struct Case {
        std::vector<const char*> rows;
        int32_t position; // after the last row; -1: the voice is stopped
        uint32_t startOffset;
    } cases[] = {
        {{"C-4 01 .. 902"}, 512, 0},
        {{"C-4 01 .. 903"}, 768, 0},
        {{"C-4 01 .. 904"}, -1, 0}, // at the end of the 1024-sample loop: stops
        {{"C-4 01 .. 9FF"}, -1, 0},
        {{"C-4 01 .. 902", "C-4 01 .. 900"}, 512, 0}, // a zero parameter repeats the last
        // Without a note of its own (none, or a tone portamento's) 9xx changes nothing, not
        // even its memory.
        {{"C-4 01", "... .. .. 903"}, 0, 0},
        {{"C-4 01", "... .. .. 903", "C-4 01"}, 0, 0},
        {{"C-4 01", "... .. .. 905"}, 0, 0},
        {{"C-4 01 .. 902", "D-4 .. F9 903", "C-4 01 .. 900"}, 512, 0},
    };
    for (const Case& c : cases) {
        xmb::ModuleSpec m = harness::module(1, {}, 64, 1);
        m.instruments[0].samples[0] = harness::toneSample(1024);
        std::string what;
        for (size_t r = 0; r < c.rows.size(); ++r) {
            xmb::setCell(m.patterns[0], 1, int(r), 0, xmb::cell(c.rows[r]));
            what += std::string(c.rows[r]) + " / ";
        }
        TickPlayer p(m);
        ASSERT_NE(p.song, nullptr);
        p.ticks(int(c.rows.size()));
        if (c.position < 0) {
            EXPECT_EQ(voice(0).sample, nullptr) << what;
        } else {
            EXPECT_NE(voice(0).sample, nullptr) << what;
            EXPECT_EQ(voice(0).position, c.position) << what;
        }
        EXPECT_EQ(voice(0).startOffset, c.startOffset) << what;
    }
}

TEST(RowEffects, Panning) {
    struct Case {
        const char* cell;
        int32_t pan;
    } cases[] = {
        {"C-4 01 .. 8C0", 192}, {"C-4 01 .. 800", 0}, {"C-4 01 .. 8FF", 255},
        {"C-4 01 .. E8F", 240}, {"C-4 01 .. E80", 0}, {"C-4 01 C4", 64},
        {"C-4 01 D5", 128},     {"C-4 01 E5", 128},   {"C-4 01 .. P12", 128}, // slides later
    };
    for (const Case& c : cases) {
        TickPlayer p(harness::module(1, {c.cell}, 64, 1));
        ASSERT_NE(p.song, nullptr);
        p.tick();
        EXPECT_EQ(channel(0).pan, c.pan) << c.cell;
        EXPECT_EQ(voice(0).pan, c.pan) << c.cell;
    }
}

TEST(RowEffects, VolumeColumnOnTickZero) {
    struct Case {
        uint8_t value;
        int32_t volumeBefore, panBefore;
        int32_t volume, pan;
        uint8_t vibratoSpeed, vibratoDepth, tonePortaSpeed;
        int32_t tonePortaTarget;
        uint8_t changes;
    } cases[] = {
        // value, before, after: volume pan, vibrato speed depth, porta speed target, changes
        // (a volume the column sets, the voice takes at once: CHANGE_JUMP)
        {0x10, 40, 100, 0, 100, 1, 2, 3, 0, 9 | CHANGE_VOLUME | CHANGE_JUMP},
        {0x30, 40, 100, 32, 100, 1, 2, 3, 0, 9 | CHANGE_VOLUME | CHANGE_JUMP},
        {0x50, 40, 100, 64, 100, 1, 2, 3, 0, 9 | CHANGE_VOLUME | CHANGE_JUMP},
        // The slides wait for the row's later ticks; the fine slides act now.
        {0x65, 40, 100, 40, 100, 1, 2, 3, 0, 9},
        {0x6F, 3, 100, 3, 100, 1, 2, 3, 0, 9},
        {0x85, 40, 100, 35, 100, 1, 2, 3, 0, 9 | CHANGE_VOLUME | CHANGE_JUMP},
        {0x75, 40, 100, 40, 100, 1, 2, 3, 0, 9},
        {0x7F, 60, 100, 60, 100, 1, 2, 3, 0, 9},
        {0x95, 62, 100, 64, 100, 1, 2, 3, 0, 9 | CHANGE_VOLUME | CHANGE_JUMP},
        {0xA7, 40, 100, 40, 100, 7, 2, 3, 0, 9},
        {0xA0, 40, 100, 40, 100, 0, 2, 3, 0, 9},
        {0xB9, 40, 100, 40, 100, 1, 9, 3, 0, 9},
        {0xC4, 40, 100, 40, 64, 1, 2, 3, 0, 9 | CHANGE_PAN},
        {0xD5, 40, 100, 40, 100, 1, 2, 3, 0, 9},
        {0xE5, 40, 254, 40, 254, 1, 2, 3, 0, 9},
        // Mx sets the speed; the target comes from the cell's own note (processRow).
        {0xF2, 40, 100, 40, 100, 1, 2, 32, 0, CHANGE_FREQUENCY},
        {0xF0, 40, 100, 40, 100, 1, 2, 3, 0, CHANGE_FREQUENCY},
        {0x05, 40, 100, 40, 100, 1, 2, 3, 0, 9},
        {0x55, 40, 100, 40, 100, 1, 2, 3, 0, 9},
        {0x5F, 40, 100, 40, 100, 1, 2, 3, 0, 9},
    };
    for (const Case& c : cases) {
        Channel ch{};
        ch.volume = c.volumeBefore;
        ch.pan = c.panBefore;
        ch.vibratoSpeed = 1;
        ch.vibratoDepth = 2;
        ch.tonePortaSpeed = 3;
        ch.targetPeriod = 4000;
        ch.changes = CHANGE_TRIGGER | CHANGE_FREQUENCY;
        applyVolumeColumn(ch, c.value);
        const int v = c.value;
        EXPECT_EQ(ch.volume, c.volume) << std::hex << v;
        EXPECT_EQ(ch.pan, c.pan) << std::hex << v;
        EXPECT_EQ(ch.vibratoSpeed, c.vibratoSpeed) << std::hex << v;
        EXPECT_EQ(ch.vibratoDepth, c.vibratoDepth) << std::hex << v;
        EXPECT_EQ(ch.tonePortaSpeed, c.tonePortaSpeed) << std::hex << v;
        EXPECT_EQ(ch.tonePortaTarget, c.tonePortaTarget) << std::hex << v;
        EXPECT_EQ(ch.changes, c.changes) << std::hex << v;
    }
}

TEST(RowEffects, TickZeroEffectsAndTheirMemory) {
    const auto period = [] { return channel(0).period; };
    const auto volume = [] { return channel(0).volume; };
    const RowSequence sequences[] = {
        {"E1y fine portamento up",
         {"C-4 01 .. E12", "... .. .. E10", "... .. .. E13"},
         period,
         {4600, 4592, 4580}},
        {"E2y fine portamento down", {"C-4 01 .. E23", "... .. .. E20"}, period, {4620, 4632}},
        {"X1y extra fine up", {"C-4 01 .. X15", "... .. .. X10"}, period, {4603, 4598}},
        {"X2y extra fine down", {"C-4 01 .. X22", "... .. .. X20"}, period, {4610, 4612}},
        {"X with another x", {"C-4 01 .. X35", "... .. .. X05"}, period, {4608, 4608}},
        {"EAy and EBy keep a memory each",
         {"C-4 01 30 EA4", "... .. .. EB2", "... .. .. EA0", "... .. .. EB0"},
         volume,
         {36, 34, 38, 36}},
        {"EA0 after EB8 alone slides nothing",
         {"C-4 01 30 EB8", "... .. .. EA0"},
         volume,
         {24, 24}},
        {"EAy stops at 64, EBy at 0", {"C-4 01 .. EAF", "... .. 12 EBF"}, volume, {64, 0}},
        {"E5y sets the finetune of its own row's note, (y - 8) x 16",
         {"C-4 01 .. E58", "C-4 01 .. E50", "C-4 01 .. E5F", "C-4 01", "C-4 01 .. E5C"},
         period,
         {4608, 4672, 4552, 4608, 4576}},
        {"E5y without a note changes nothing",
         {"C-4 01", "... .. .. E50", "C-4 01"},
         period,
         {4608, 4608, 4608}},
        // A tone portamento's target takes the finetune of the note that sounds (E5F's +112,
        // an instrument number alone does not undo it); a new note takes the sample's again.
        {"3xx after E5y aims with its finetune",
         {"C-4 01 .. E5F", "... 01 .. ...", "D-4 .. .. 3FF", "D-4 01 .. ..."},
         [] { return channel(0).targetPeriod; },
         {4552, 4552, 4424, 4480}},
    };
    for (const RowSequence& s : sequences)
        playRows(s);
}

TEST(RowEffects, RememberedParameters) {
    struct Case {
        const char* first;
        const char* second;
        std::function<int32_t()> read;
        int32_t value;
    } cases[] = {
        {"... .. .. 105", "... .. .. 100", [] { return channel(0).portaUpSpeed; }, 5},
        {"... .. .. 207", "... .. .. 200", [] { return channel(0).portaDownSpeed; }, 7},
        {"... .. .. 312", "... .. .. 300", [] { return channel(0).tonePortaSpeed; }, 0x12},
        {"... .. .. 48C", "... .. .. 400", [] { return channel(0).vibratoSpeed; }, 8},
        {"... .. .. 48C", "... .. .. 450", [] { return channel(0).vibratoDepth; }, 0xC},
        {"... .. .. 7A3", "... .. .. 700", [] { return channel(0).tremoloSpeed; }, 0xA},
        {"... .. .. A12", "... .. .. 500", [] { return channel(0).volumeSlide; }, 0x12},
        {"... .. .. 534", "... .. .. 600", [] { return channel(0).volumeSlide; }, 0x34},
        {"... .. .. 656", "... .. .. A00", [] { return channel(0).volumeSlide; }, 0x56},
        {"C-4 01 .. 904", "C-4 01 .. 900", [] { return channel(0).sampleOffset; }, 4},
        {"... .. .. P21", "... .. .. P00", [] { return channel(0).panSlide; }, 0x21},
        {"... .. .. R24", "... .. .. R00", [] { return channel(0).retrigInterval; }, 4},
        {"... .. .. R24", "... .. .. R00", [] { return channel(0).retrigVolume; }, 2},
        {"... .. .. T12", "... .. .. T00", [] { return channel(0).tremorOff; }, 3},
        {"... .. .. E42", "... .. .. E75", [] { return channel(0).waveforms; }, 0x52},
    };
    for (const Case& c : cases) {
        TickPlayer p(harness::module(1, {c.first, c.second}, 64, 1));
        ASSERT_NE(p.song, nullptr);
        p.ticks(2);
        EXPECT_EQ(c.read(), c.value) << c.first << " then " << c.second;
    }
    TickPlayer p(harness::module(1, {"... .. .. H23", "... .. .. H00"}, 64, 1));
    ASSERT_NE(p.song, nullptr);
    p.ticks(2);
    EXPECT_EQ(p.song->globalVolumeSlide, 0x23);
}

TEST(RowEffects, NoteDelaySuppressesTheNoteOnTickZero) {
    TickPlayer p(harness::module(1, {"C-4 01 .. 8FF", "E-4 01 30 ED2"}, 64, 6));
    ASSERT_NE(p.song, nullptr);
    p.ticks(6);
    voice(0).position = 40;
    p.tick();
    EXPECT_EQ(channel(0).period, 4608);
    EXPECT_EQ(channel(0).volume, 64);
    EXPECT_EQ(channel(0).pan, 255);
    EXPECT_EQ(channel(0).targetPeriod, 4608 - 256);
    EXPECT_EQ(voice(0).position, 40);
    EXPECT_EQ(voice(0).pan, 255);
}

} // namespace
