// Envelopes, auto-vibrato, vibrato, tremolo waveforms and tremor, tick by tick.
#include "tests/music/sequencer_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using harness::channel;
using harness::TickPlayer;
using harness::voice;

namespace {

// A one-channel module: row 0 plays C-4 with instrument 1 (with the envelope given), the row
// `keyOffRow` (if any) releases the key. Speed 6.
xmb::ModuleSpec envelopeModule(const xmb::EnvelopeSpec& volume, int keyOffRow = -1,
                               uint16_t fadeout = 0) {
    xmb::ModuleSpec m = harness::module(1, {"C-4 01"});
    m.instruments[0].volume = volume;
    m.instruments[0].fadeout = fadeout;
    if (keyOffRow >= 0) xmb::setCell(m.patterns[0], 1, keyOffRow, 0, xmb::cell("==="));
    return m;
}

// volEnvValue after each of the first values.size() ticks.
void expectVolumeEnvelope(TickPlayer& p, const std::vector<int32_t>& values, const char* what) {
    for (size_t t = 0; t < values.size(); ++t) {
        p.tick();
        EXPECT_EQ(channel(0).volEnvValue, values[t]) << what << ", tick " << t;
    }
}

TEST(VolumeEnvelope, FallingSegmentWithoutSustain) {
    xmb::EnvelopeSpec e;
    e.points = {{0, 64}, {10, 0}};
    e.type = ENVELOPE_ON;
    TickPlayer p(envelopeModule(e));
    ASSERT_NE(p.song, nullptr);
    p.tick();
    EXPECT_EQ(channel(0).volEnvStep, -419430); // -6.4 in 16.16, truncated
    EXPECT_EQ(channel(0).volEnvValue, 64);
    EXPECT_EQ(int32_t(voice(0).volume), 127);
    const int32_t values[] = {57, 51, 44, 38, 32, 25, 19, 12, 6};
    for (int t = 1; t <= 9; ++t) {
        p.tick();
        EXPECT_EQ(channel(0).volEnvValue, values[t - 1]) << "tick " << t;
        EXPECT_EQ(channel(0).volEnvDone, 0) << "tick " << t;
        EXPECT_EQ(int32_t(voice(0).volume), values[t - 1] * 255 / 128) << "tick " << t;
    }
    p.tick(); // tick 10: the last point
    EXPECT_EQ(channel(0).volEnvValue, 0);
    EXPECT_EQ(channel(0).volEnvDone, 1);
    EXPECT_EQ(channel(0).volEnvTick, 10); // the tick does not advance on the last point
    EXPECT_EQ(int32_t(voice(0).volume), 0);
}

TEST(VolumeEnvelope, LoopRepeatsWithoutReachingTheLoopEndValue) {
    xmb::EnvelopeSpec e;
    e.points = {{0, 64}, {4, 32}, {8, 64}};
    e.loopStart = 1;
    e.loopEnd = 2;
    e.type = ENVELOPE_ON | ENVELOPE_LOOP;
    TickPlayer p(envelopeModule(e));
    ASSERT_NE(p.song, nullptr);
    expectVolumeEnvelope(
        p, {64, 56, 48, 40, 32, 40, 48, 56, 32, 40, 48, 56, 32, 40, 48, 56, 32, 40}, "loop");
    EXPECT_EQ(channel(0).volEnvDone, 0);
}

TEST(VolumeEnvelope, LoopEndingOnTheLastPointNeverFinishes) {
    xmb::EnvelopeSpec e;
    e.points = {{0, 0}, {2, 64}};
    e.loopStart = 0;
    e.loopEnd = 1;
    e.type = ENVELOPE_ON | ENVELOPE_LOOP;
    TickPlayer p(envelopeModule(e));
    ASSERT_NE(p.song, nullptr);
    expectVolumeEnvelope(p, {0, 32, 0, 32, 0, 32}, "loop on the last point");
    EXPECT_EQ(channel(0).volEnvDone, 0);
}

TEST(VolumeEnvelope, SustainOnTheLoopEndDoesNotHoldWhileLooping) {
    xmb::EnvelopeSpec e;
    e.points = {{0, 0}, {2, 64}, {4, 32}};
    e.sustain = 2;
    e.loopStart = 1;
    e.loopEnd = 2;
    e.type = ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP;
    TickPlayer p(envelopeModule(e));
    ASSERT_NE(p.song, nullptr);
    expectVolumeEnvelope(p, {0, 32, 64, 48, 64, 48, 64, 48}, "sustain on the loop end");
}

TEST(VolumeEnvelope, TheSustainPointAndLoopsAtKeyOff) {
    // The key-off comes on the row after the keyDown ticks (speed 6). The envelope leaves the
    // sustain point on the key-off's own tick, still at the point's value there: a point one
    // tick after the sustain is reached on the tick after the key-off (where the voice glides
    // to it over the tick, as the tracker's recording of EnvOff shows). With loop 1-2:
    // a loop that ends on the sustain point is a sustain loop: released, the envelope runs on
    // past it to its end. A sustain on the loop start holds there, and once released the loop
    // runs from it for ever.
    struct Case {
        const char* what;
        std::vector<EnvelopePoint> points;
        uint8_t sustain;
        bool loop;
        std::vector<int32_t> keyDown, released;
        uint8_t done;
    } cases[] = {
        {"sustain mid-envelope",
         {{0, 0}, {4, 64}, {8, 32}},
         1,
         false,
         {0, 16, 32, 48, 64, 64, 64, 64, 64, 64, 64, 64},
         {64, 56, 48, 40, 32, 32},
         1},
        {"sustain on the first point, the last a tick later",
         {{0, 64}, {1, 0}},
         0,
         false,
         {64, 64, 64, 64, 64, 64},
         {64, 0, 0},
         1},
        {"sustain on the loop end",
         {{0, 0}, {2, 64}, {4, 32}, {6, 0}},
         2,
         true,
         {0, 32, 64, 48, 64, 48},
         {32, 16, 0},
         1},
        {"sustain on the loop start",
         {{0, 64}, {2, 0}, {4, 32}, {6, 64}},
         1,
         true,
         {64, 32, 0, 0, 0, 0},
         {0, 16, 0, 16, 0},
         0},
    };
    for (const Case& c : cases) {
        xmb::EnvelopeSpec e;
        e.points = c.points;
        e.sustain = c.sustain;
        e.type = ENVELOPE_ON | ENVELOPE_SUSTAIN;
        if (c.loop) {
            e.loopStart = 1;
            e.loopEnd = 2;
            e.type |= ENVELOPE_LOOP;
        }
        TickPlayer p(envelopeModule(e, static_cast<int>(c.keyDown.size() / 6)));
        ASSERT_NE(p.song, nullptr);
        expectVolumeEnvelope(p, c.keyDown, c.what);
        expectVolumeEnvelope(p, c.released, c.what);
        EXPECT_EQ(channel(0).volEnvDone, c.done) << c.what;
    }
}

TEST(VolumeEnvelope, KeyOffStartsTheFadeOut) {
    xmb::EnvelopeSpec e;
    e.points = {{0, 64}, {100, 64}};
    e.type = ENVELOPE_ON;
    TickPlayer p(envelopeModule(e, 1, 12000)); // the loader doubles it to 24000 per tick
    ASSERT_NE(p.song, nullptr);
    p.ticks(6);
    EXPECT_EQ(channel(0).fadeoutVolume, 65536);
    const int32_t fade[] = {41536, 17536, 0, 0};
    for (int t = 0; t < 4; ++t) {
        p.tick();
        EXPECT_EQ(channel(0).keyReleased, 1);
        EXPECT_EQ(channel(0).fadeoutVolume, fade[t]) << "tick " << t << " after key-off";
        EXPECT_EQ(int32_t(voice(0).volume), int32_t(int64_t(64) * 64 * fade[t] * 64 * 255 >> 35));
    }
}

TEST(VolumeEnvelope, TheFadeOutFallsAtTheSpeedOfTheInstrumentThatStartedIt) {
    // Instrument 1 fades by 2000 a tick, instrument 2 by 6000 (the loader doubles them).
    // Speed 2: row 1 (tick 2) releases the key, naming instrument 2. A note without an
    // instrument number plays instrument 2 but goes on fading at instrument 1's speed; a note
    // with the number restarts the fade-out, and a later key-off fades at its speed.
    struct Case {
        const char* what;
        std::initializer_list<const char*> rows;
        std::vector<int32_t> fade; // fadeoutVolume on ticks 2 to 7
    } cases[] = {
        {"a note without an instrument number",
         {"C-4 01", "=== 02", "C-4"},
         {63536, 61536, 59536, 57536, 55536, 53536}},
        {"a note with the instrument number, released",
         {"C-4 01", "=== 02", "C-4 02", "==="},
         {63536, 61536, 65536, 65536, 59536, 53536}},
    };
    for (const Case& c : cases) {
        xmb::ModuleSpec m = harness::module(1, c.rows, 64, 2);
        m.instruments = {harness::toneInstrument(), harness::toneInstrument()};
        m.instruments[0].fadeout = 1000;
        m.instruments[1].fadeout = 3000;
        TickPlayer p(m);
        ASSERT_NE(p.song, nullptr) << c.what;
        p.ticks(2);
        for (size_t t = 0; t < c.fade.size(); ++t) {
            p.tick();
            EXPECT_EQ(channel(0).fadeoutVolume, c.fade[t]) << c.what << ", tick " << t + 2;
        }
    }
}

TEST(SetEnvelopePosition, MovesBothEnvelopes) {
    struct Case {
        const char* cell;
        int32_t fixed, value, point, tick;
        uint8_t done;
        int32_t nextValue; // on the tick after
    } cases[] = {
        {"C-4 01 .. L05", 2097150, 31, 1, 5, 0, 38},
        {"C-4 01 .. L20", -1, 64, 1, -1, 1, 64}, // past the last point: finished
        {"C-4 01 .. L00", 0, 0, 1, 0, 0, 6},
    };
    for (const Case& c : cases) {
        xmb::ModuleSpec m = harness::module(1, {c.cell});
        m.instruments[0].volume.points = {{0, 0}, {10, 64}};
        m.instruments[0].volume.type = ENVELOPE_ON;
        m.instruments[0].pan.points = {{0, 0}, {10, 64}};
        m.instruments[0].pan.type = ENVELOPE_ON;
        TickPlayer p(m);
        ASSERT_NE(p.song, nullptr);
        p.tick();
        const Channel& ch = channel(0);
        EXPECT_EQ(ch.volEnvStep, 419430) << c.cell;
        if (c.fixed >= 0) {
            EXPECT_EQ(ch.volEnvFixed, c.fixed) << c.cell;
        }
        EXPECT_EQ(ch.volEnvValue, c.value) << c.cell;
        EXPECT_EQ(ch.volEnvPoint, c.point) << c.cell;
        if (c.tick >= 0) {
            EXPECT_EQ(ch.volEnvTick, c.tick) << c.cell;
        }
        EXPECT_EQ(ch.volEnvDone, c.done) << c.cell;
        // The panning envelope (the same points) moves with it.
        EXPECT_EQ(ch.panEnvValue, c.value) << c.cell;
        EXPECT_EQ(ch.panEnvPoint, c.point) << c.cell;
        if (c.tick >= 0) {
            EXPECT_EQ(ch.panEnvTick, c.tick) << c.cell;
        }
        EXPECT_EQ(ch.panEnvDone, c.done) << c.cell;
        p.tick();
        EXPECT_EQ(channel(0).volEnvValue, c.nextValue) << c.cell;
        EXPECT_EQ(channel(0).panEnvValue, c.nextValue) << c.cell;
    }
}

TEST(SetEnvelopePosition, OnTheSustainPointHoldsThereWhileTheKeyIsDown) {
    // Points (0, 64), (4, 32), (8, 0); row 1 moves the envelope at speed 1 (one tick a row).
    struct Case {
        const char* row1;
        uint8_t sustain;
        std::vector<int32_t> values; // volEnvValue from row 1 on
    } cases[] = {
        {"... .. .. L00", 0, {64, 64, 64, 64, 64}}, // on the sustain point: it holds
        {"... .. .. L04", 1, {32, 32, 32, 32, 32}}, // the same on a later point
        {"=== .. .. L04", 1, {32, 32, 24, 16, 8}},  // key released: it runs on
        {"... .. .. L05", 1, {24, 16, 8, 0, 0}},    // past it: it cannot go back
    };
    for (const Case& c : cases) {
        xmb::ModuleSpec m = harness::module(1, {"C-4 01", c.row1}, 64, 1);
        m.instruments[0].volume.points = {{0, 64}, {4, 32}, {8, 0}};
        m.instruments[0].volume.sustain = c.sustain;
        m.instruments[0].volume.type = ENVELOPE_ON | ENVELOPE_SUSTAIN;
        TickPlayer p(m);
        ASSERT_NE(p.song, nullptr);
        p.tick();
        expectVolumeEnvelope(p, c.values, c.row1);
    }
}

TEST(SetEnvelopePosition, IgnoredWithoutAVolumeEnvelope) {
    // Also by the panning envelope, which runs on from its start.
    xmb::ModuleSpec m = harness::module(1, {"C-4 01 .. L05"});
    m.instruments[0].pan.points = {{0, 0}, {10, 64}};
    m.instruments[0].pan.type = ENVELOPE_ON;
    TickPlayer p(m);
    ASSERT_NE(p.song, nullptr);
    p.tick();
    EXPECT_EQ(channel(0).volEnvValue, 64);
    EXPECT_EQ(channel(0).volEnvTick, 0);
    EXPECT_EQ(channel(0).panEnvTick, 1);
    EXPECT_EQ(channel(0).panEnvValue, 0);
}

TEST(PanEnvelope, SwingsTheVoicePan) {
    xmb::ModuleSpec m = harness::module(1, {"C-4 01"});
    m.instruments[0].pan.points = {{0, 0}, {4, 64}};
    m.instruments[0].pan.type = ENVELOPE_ON;
    TickPlayer p(m);
    ASSERT_NE(p.song, nullptr);
    const int32_t envelope[] = {0, 16, 32, 48, 64, 64};
    const int32_t pan[] = {0, 64, 128, 192, 255, 255};
    for (int t = 0; t < 6; ++t) {
        p.tick();
        EXPECT_EQ(channel(0).panEnvValue, envelope[t]) << "tick " << t;
        EXPECT_EQ(voice(0).pan, pan[t]) << "tick " << t;
    }
    EXPECT_EQ(channel(0).panEnvDone, 1);
}

TEST(PanEnvelope, ReleasedLateItStaysOnTheSustainPoint) {
    // Panning envelope (0,32), (4,0) with the sustain on point 1, then (6,32): the sustain is
    // reached on tick 4. A key-off on that tick lets the envelope move on; one on a later tick
    // leaves it on the sustain point for good, while the volume envelope moves on. Speed 2:
    // row 2 is tick 4, row 3 tick 6.
    struct Case {
        const char* what;
        int keyOffRow;
        std::vector<int32_t> pan; // panEnvValue from tick 4 on
    } cases[] = {
        {"released on the tick it arrives", 2, {0, 16, 32, 32, 32}},
        {"released two ticks later", 3, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        xmb::ModuleSpec m = harness::module(1, {"C-4 01"}, 64, 2);
        m.instruments[0].pan.points = {{0, 32}, {4, 0}, {6, 32}};
        m.instruments[0].pan.sustain = 1;
        m.instruments[0].pan.type = ENVELOPE_ON | ENVELOPE_SUSTAIN;
        m.instruments[0].volume.points = {{0, 64}, {4, 64}, {8, 0}};
        m.instruments[0].volume.sustain = 1;
        m.instruments[0].volume.type = ENVELOPE_ON | ENVELOPE_SUSTAIN;
        xmb::setCell(m.patterns[0], 1, c.keyOffRow, 0, xmb::cell("==="));
        TickPlayer p(m);
        ASSERT_NE(p.song, nullptr);
        p.ticks(4);
        for (size_t t = 0; t < c.pan.size(); ++t) {
            p.tick();
            EXPECT_EQ(channel(0).panEnvValue, c.pan[t]) << c.what << ", tick " << 4 + t;
        }
        // The volume envelope was released in either case and has moved on.
        EXPECT_LT(channel(0).volEnvValue, 64) << c.what;
    }
}

// Envelopes outside the data model: stepping stays inside the 12 points and in 0..64.
TEST(VolumeEnvelope, MalformedEnvelopesStayInBounds) {
    struct Case {
        const char* what;
        std::vector<EnvelopePoint> points;
        uint8_t count, sustain, loopStart, loopEnd, type;
        int steps;
        int32_t finalValue;
        uint8_t done;
    } cases[] = {
        {"count above 12",
         {{0, 0},
          {1, 4},
          {2, 8},
          {3, 12},
          {4, 16},
          {5, 20},
          {6, 24},
          {7, 28},
          {8, 32},
          {9, 36},
          {10, 40},
          {11, 44}},
         200,
         0,
         0,
         0,
         ENVELOPE_ON,
         40,
         44,
         1},
        {"loop start past the count",
         {{0, 0}, {2, 64}, {4, 0}},
         3,
         0,
         40,
         1,
         ENVELOPE_ON | ENVELOPE_LOOP,
         10,
         0,
         1},
        {"sustain and loop end past the count",
         {{0, 0}, {2, 64}},
         2,
         30,
         0,
         30,
         ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP,
         10,
         64,
         1},
        {"rising past a point it has passed",
         {{0, 0}, {10, 64}, {5, 0}},
         3,
         0,
         0,
         0,
         ENVELOPE_ON,
         100000,
         64,
         0},
        {"falling past a point it has passed",
         {{0, 64}, {10, 0}, {5, 64}},
         3,
         0,
         0,
         0,
         ENVELOPE_ON,
         100000,
         0,
         0},
        {"values above 64", {{0, 100}, {10, 60000}}, 2, 0, 0, 0, ENVELOPE_ON, 11, 64, 1},
        {"two points on one tick", {{0, 0}, {0, 64}, {10, 0}}, 3, 0, 0, 0, ENVELOPE_ON, 50, 0, 0},
        {"no points", {}, 0, 0, 0, 0, ENVELOPE_ON, 5, 0, 0},
        {"one point", {{0, 40}}, 1, 0, 0, 0, ENVELOPE_ON, 5, 40, 1},
    };
    for (const Case& c : cases) {
        Instrument instrument{};
        for (size_t i = 0; i < c.points.size(); ++i)
            instrument.volumeEnvelope[i] = c.points[i];
        // What lies after the twelve points must never be read as a thirteenth.
        for (EnvelopePoint& point : instrument.panEnvelope)
            point = {0, 9};
        instrument.volumePointCount = c.count;
        instrument.volumeSustain = c.sustain;
        instrument.volumeLoopStart = c.loopStart;
        instrument.volumeLoopEnd = c.loopEnd;
        instrument.volumeType = c.type;
        Channel ch{};
        Sample sample{};
        resetChannel(ch, instrument, sample);
        for (int i = 0; i < c.steps && !ch.volEnvDone; ++i) {
            stepEnvelope(ch, instrument, VOLUME_ENVELOPE);
            ASSERT_GE(ch.volEnvValue, 0) << c.what << ", step " << i;
            ASSERT_LE(ch.volEnvValue, 64) << c.what << ", step " << i;
            ASSERT_LT(ch.volEnvPoint, 12) << c.what;
        }
        EXPECT_EQ(ch.volEnvValue, c.finalValue) << c.what;
        EXPECT_EQ(ch.volEnvDone, c.done) << c.what;
        setEnvelopePosition(ch, instrument, VOLUME_ENVELOPE, 255);
        EXPECT_LE(ch.volEnvValue, 64) << c.what;
    }
}

TEST(AutoVibrato, Waveforms) {
    struct Case {
        uint8_t type;
        int32_t position, value;
    } cases[] = {
        {0, 0, 0},     {0, 32, 45},   {0, 64, 63},   {0, 128, 0},   {0, 192, -63},
        {1, 0, 64},    {1, 127, 64},  {1, 128, -64}, {1, 255, -64}, {2, 0, 0},
        {2, 127, -64}, {2, 128, 64},  {2, 255, 0},   {3, 0, 0},     {3, 127, 63},
        {3, 128, 64},  {3, 129, -64}, {3, 255, -1},  {4, 64, 0},    {255, 64, 0},
    };
    for (const Case& c : cases) {
        Instrument instrument{};
        instrument.vibratoType = c.type;
        instrument.vibratoDepth = 64; // the offset is then the waveform value itself
        Channel ch{};
        ch.autoVibratoPos = c.position;
        ch.periodDelta = 1000;
        autoVibrato(ch, instrument);
        EXPECT_EQ(ch.periodDelta, 1000 + c.value) << "type " << int(c.type) << " at " << c.position;
        EXPECT_EQ(ch.changes, CHANGE_FREQUENCY);
    }
}

TEST(AutoVibrato, SineAtEveryPosition) {
    Instrument instrument{};
    instrument.vibratoDepth = 64; // the offset is then the waveform value itself
    for (int32_t p = 0; p < 256; ++p) {
        Channel ch{};
        ch.autoVibratoPos = p;
        autoVibrato(ch, instrument);
        EXPECT_EQ(ch.periodDelta, int32_t(std::sin(p * double(0.024543688f)) * 64.0)) << p;
    }
}

TEST(AutoVibrato, SquareWaveTickByTick) {
    xmb::ModuleSpec m = harness::module(1, {"C-4 01"});
    m.instruments[0].vibratoType = 1;
    m.instruments[0].vibratoDepth = 8;
    m.instruments[0].vibratoRate = 64;
    TickPlayer p(m);
    ASSERT_NE(p.song, nullptr);
    // The position moves on before it is read: tick 0 reads position 64, tick 1 128.
    const int32_t offsets[] = {8, -8, -8, 8, 8, -8, -8, 8};
    for (int t = 0; t < 8; ++t) {
        p.tick();
        EXPECT_EQ(channel(0).periodDelta, offsets[t]) << "tick " << t;
        EXPECT_EQ(channel(0).period, 4608);
    }
}

TEST(AutoVibrato, SweepRisesToFullDepth) {
    xmb::ModuleSpec m = harness::module(1, {"C-4 01"});
    m.instruments[0].vibratoType = 1;
    m.instruments[0].vibratoDepth = 8;
    m.instruments[0].vibratoSweep = 4;
    TickPlayer p(m);
    ASSERT_NE(p.song, nullptr);
    const int32_t offsets[] = {0, 2, 4, 6, 8, 8, 8};
    for (int t = 0; t < 7; ++t) {
        p.tick();
        EXPECT_EQ(channel(0).periodDelta, offsets[t]) << "tick " << t;
    }
    EXPECT_EQ(channel(0).autoVibratoSweep, 4);
}

TEST(AutoVibrato, TickKReadsPositionKPlusOne) {
    struct Case {
        uint8_t type, rate;
        std::vector<int32_t> offsets; // from the note's tick 0 on
    } cases[] = {
        {0, 32, {45, 63, 45, 0, -45, -63}}, // sine at 32, 64, 96, 128, ...
        {1, 96, {64, -64, 64, -64}},        // square at 96, 192, 32, 128
        {2, 64, {-32, 64, 32, 0}},          // ramp down at 64, 128, 192, 0
    };
    for (const Case& c : cases) {
        xmb::ModuleSpec m = harness::module(1, {"C-4 01"}, 64, 16);
        m.instruments[0].vibratoType = c.type;
        m.instruments[0].vibratoDepth = 64; // the offset is then the waveform value itself
        m.instruments[0].vibratoRate = c.rate;
        TickPlayer p(m);
        ASSERT_NE(p.song, nullptr);
        for (size_t t = 0; t < c.offsets.size(); ++t) {
            p.tick();
            EXPECT_EQ(channel(0).periodDelta, c.offsets[t])
                << "type " << int(c.type) << ", tick " << t;
        }
    }
}

TEST(AutoVibrato, PositionWrapsAt256) {
    Instrument instrument{};
    instrument.vibratoRate = 200;
    Channel ch{};
    autoVibrato(ch, instrument);
    EXPECT_EQ(ch.autoVibratoPos, 200);
    autoVibrato(ch, instrument);
    EXPECT_EQ(ch.autoVibratoPos, 144);
}

TEST(Waveform, Tables) {
    const int32_t sine[] = {0,   25,  49,  74,  97,  120, 142, 162, 181,
                            197, 212, 225, 236, 244, 251, 254, 255};
    for (int p = 0; p <= 16; ++p) {
        EXPECT_EQ(waveformValue(WAVE_SINE, static_cast<int8_t>(p)), sine[p]) << "sine " << p;
        EXPECT_EQ(waveformValue(WAVE_SINE, static_cast<int8_t>(-p)), sine[p]) << "sine " << -p;
    }
    EXPECT_EQ(waveformValue(WAVE_SINE, 31), 25);
    for (int p = -128; p < 128; ++p) {
        EXPECT_EQ(waveformValue(WAVE_SINE, int8_t(p)),
                  int32_t(std::fabs(std::sin(p * 2 * 0.049087375)) * 256))
            << "sine " << p;
    }
    struct Case {
        int8_t position;
        int32_t value;
    } ramp[] = {{0, 0}, {1, 8}, {31, 248}, {-32, 255}, {-31, 247}, {-1, 7}};
    for (const Case& c : ramp) {
        EXPECT_EQ(waveformValue(WAVE_RAMP, c.position), c.value) << "ramp " << int(c.position);
    }
    for (int p = -32; p < 32; ++p)
        EXPECT_EQ(waveformValue(WAVE_SQUARE, int8_t(p)), 255);
}

TEST(Vibrato, OffsetIsAMultipleOfFourWithTheSignOfTheHalfCycle) {
    struct Case {
        uint8_t waveforms;
        int8_t position;
        uint8_t depth;
        int32_t delta;
    } cases[] = {
        {0, 16, 15, -116}, {0, -16, 15, 116},    {0, 4, 15, -44},   {0, 8, 15, -84},
        {0, 0, 15, 0},     {1, -32, 1, 4},       {1, 31, 15, -116}, {2, 5, 8, -60},
        {3, -5, 8, 60},    {0x34, 16, 15, -116}, // the high nibble (tremolo) is not looked at
    };
    for (const Case& c : cases) {
        Channel ch{};
        ch.waveforms = c.waveforms;
        ch.vibratoPos = c.position;
        ch.vibratoDepth = c.depth;
        vibrato(ch);
        EXPECT_EQ(ch.periodDelta, c.delta)
            << "waveforms " << int(c.waveforms) << " at " << int(c.position);
        EXPECT_EQ(ch.vibratoPos, c.position); // vibrato does not move the position
        EXPECT_EQ(ch.changes, CHANGE_FREQUENCY);
    }
}

TEST(Tremor, CycleMovesOnTicksOneAndAboveOnly) {
    // T12: on for 2 steps, off for 3, at speed 4. Tick 0 of each row holds the state the
    // last tick left; the cycle runs on across rows.
    TickPlayer p(harness::module(1, {"C-4 01 .. T12", "... .. .. T00", "... .. .. T00"}, 64, 4));
    ASSERT_NE(p.song, nullptr);
    const bool sounding[] = {1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0};
    for (int t = 0; t < 12; ++t) {
        p.tick();
        EXPECT_EQ(int32_t(voice(0).volume), sounding[t] ? 127 : 0) << "tick " << t;
        EXPECT_EQ(channel(0).volumeDelta, sounding[t] ? 0 : -64) << "tick " << t;
    }
    EXPECT_EQ(channel(0).tremorOn, 2);
    EXPECT_EQ(channel(0).tremorOff, 3);
}

TEST(Tremor, StoppingInTheOffPhaseLeavesTheChannelSilent) {
    // At speed 3, T12 ends its second row in the off phase.
    struct Case {
        const char* row3;
        int32_t voiceVolume; // on row 3, tick 0
    } cases[] = {
        {"... .. .. ...", 0},   {"... .. .. A00", 0}, // no volume set: still silent
        {"... .. 30 ...", 63},  {"... .. .. C20", 63},  {"C-4 .. .. ...", 127},
        {"... 01 .. ...", 127}, {"... .. .. EB2", 123},
    };
    for (const Case& c : cases) {
        TickPlayer p(harness::module(1, {"C-4 01 .. T12", "... .. .. T00", "", c.row3}, 64, 3));
        ASSERT_NE(p.song, nullptr);
        const bool sounding[] = {1, 1, 1, 1, 0, 0, 0, 0, 0};
        for (int t = 0; t < 9; ++t) {
            p.tick();
            EXPECT_EQ(int32_t(voice(0).volume), sounding[t] ? 127 : 0) << c.row3 << ", tick " << t;
        }
        p.tick();
        EXPECT_EQ(int32_t(voice(0).volume), c.voiceVolume) << c.row3;
        p.tick();
        EXPECT_EQ(int32_t(voice(0).volume), c.voiceVolume) << c.row3 << ", tick 1";
    }
}

TEST(Tremor, StepTable) {
    // On 2 ticks, off 3, from a note's state: the first step turns the channel on.
    Channel ch{};
    ch.volume = 50;
    ch.tremorOn = 2;
    ch.tremorOff = 3;
    const int32_t deltas[] = {0, 0, -50, -50, -50, 0};
    const uint8_t counts[] = {1, 0, 2, 1, 0, 1};
    for (int t = 0; t < 6; ++t) {
        ch.volumeDelta = 0;
        tremor(ch);
        EXPECT_EQ(ch.volumeDelta, deltas[t]) << "step " << t;
        EXPECT_EQ(ch.tremorCount, counts[t]) << "step " << t;
        EXPECT_EQ(ch.changes, CHANGE_VOLUME | CHANGE_JUMP); // switched, not slid
    }
}

TEST(Tremor, EachPhaseRunsOutTheLengthsItBeganWith) {
    // Speed 4, three rows; whether the voice sounds on each tick.
    struct Case {
        const char* rows[3];
        bool sounding[12];
    } cases[] = {
        // No lengths given yet: T00 turns on and off every tick.
        {{"C-4 01 .. T00", "... .. .. T00", "... .. .. ..."}, {1, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0}},
        // T30's on phase (4 ticks) runs out before T02's lengths (1 on, 3 off) take over.
        {{"C-4 01 .. T30", "... .. .. T02", "... .. .. T00"}, {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0}},
        // A note starts the cycle again in the off phase, so its first step turns it on.
        {{"C-4 01 .. T11", "C-4 01 .. T00", "... .. .. T00"}, {1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        TickPlayer p(harness::module(1, {c.rows[0], c.rows[1], c.rows[2]}, 64, 4));
        ASSERT_NE(p.song, nullptr);
        for (int t = 0; t < 12; ++t) {
            p.tick();
            EXPECT_EQ(int32_t(voice(0).volume), c.sounding[t] ? 127 : 0)
                << c.rows[1] << ", tick " << t;
        }
    }
}

} // namespace
