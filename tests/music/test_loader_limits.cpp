// Malformed modules: what the reader refuses, what it clamps into the player's limits, and
// that no file, however broken, makes it read or write outside a buffer or allocate more
// than the file can fill.
#include "music/module_source.h"
#include "music/xm_loader.h"
#include "tests/music/support/xm_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using xmb::loadBytes;
using xmb::Loaded;

// A module that uses every part of the format: several patterns, notes and effects,
// instruments with envelopes, 8- and 16-bit samples with every loop mode.
xmb::ModuleSpec richModule() {
    xmb::ModuleSpec m;
    m.channels = 4;
    // Four order entries with a restart at entry 1. The clamping test below expects length 4 and
    // restart 1 in each case that leaves those two fields alone, so changing the orders here means
    // changing that table too.
    m.orders = {0, 1, 2, 1};
    m.restart = 1;
    m.patterns = {
        xmb::pattern(4,
                     {"C-4 01 40 ... | E-4 02 .. 408 | ... .. .. A0F | G-5 03 C8 F06",
                      "=== .. .. ... | ... .. 65 ... | C#3 01 .. 305 | ... .. .. ...",
                      "D-2 02 .. E61 | ... .. .. B01 | ... .. .. D10 | off .. .. ..."},
                     16),
        xmb::pattern(4, {"A-4 03 20 000 | B-1 01 .. 120"}, 8),
        xmb::pattern(4, {}, 1),
    };
    // This empty pattern is stored with a packed size of 0 rather than with packed bytes for its
    // one row, so the reader also meets a pattern that has a header but no data.
    m.patterns[2].emptyAsZero = true;
    xmb::InstrumentSpec a =
        xmb::instrument(xmb::sample({0, 8000, 16000, 8000, 0, -8000}, xmb::LOOP_FWD, 0, 6));
    // Each point is a position and a value. The sustain and loop fields set below are indices into
    // this list, not positions: sustain 1 is the point {4, 64}, and the loop runs from {4, 64} to
    // {8, 32}.
    a.volume.points = {{0, 0}, {4, 64}, {8, 32}, {20, 0}};
    a.volume.type = ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP;
    a.volume.sustain = 1;
    a.volume.loopStart = 1;
    a.volume.loopEnd = 2;
    a.pan.points = {{0, 32}, {10, 64}};
    a.pan.type = ENVELOPE_ON;
    a.fadeout = 300;
    a.vibratoType = 1;
    a.vibratoDepth = 4;
    a.vibratoRate = 20;
    xmb::InstrumentSpec b;
    b.samples = {xmb::sample({100, -100, 200, -200, 300}, xmb::LOOP_PING, 1, 3, false),
                 xmb::sample({1, 2, 3, 4, 5, 6, 7, 8})};
    // The upper 48 notes of the map select the second sample, which exists because b has two. An
    // index of 2 or more would name a sample the instrument lacks.
    for (int n = 48; n < 96; ++n)
        b.sampleMap[n] = 1;
    xmb::InstrumentSpec c = xmb::instrument(xmb::sample({5000, -5000, 5000, -5000}));
    m.instruments = {a, b, c};
    return m;
}

// Offsets of the fields of the module header.
constexpr size_t SONG_LENGTH = 64, RESTART = 66, CHANNELS = 68, PATTERNS = 70, INSTRUMENTS = 72,
                 SPEED = 76, BPM = 78;

// Stores the low 16 bits of value with the low byte first, the order the module header uses: 300
// is 0x012C and becomes 2C 01. There is no bounds check, so offset + 1 must lie inside bytes.
void put16(std::vector<uint8_t>& bytes, size_t offset, unsigned value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Tries both sides of the limit, 32 and 33, and also 0 channels, which loads as a song with no
// channels instead of being refused.
TEST(LoaderLimits, ChannelCountsAbove32AreRefused) {
    for (int channels : {0, 1, 32, 33, 64}) {
        SCOPED_TRACE(channels);
        xmb::ModuleSpec m;
        m.channels = channels;
        m.patterns = {xmb::PatternSpec{}};
        m.patterns[0].rows = 4;
        Loaded song(xmb::load(m));
        if (channels > 32) {
            EXPECT_EQ(song.song, nullptr);
            EXPECT_STREQ(lastLoadError(), "more than 32 channels");
        } else {
            // ASSERT rather than EXPECT, because the following lines read through the song pointer
            // and a null one would crash the test program instead of failing this test.
            ASSERT_NE(song.song, nullptr) << lastLoadError();
            EXPECT_EQ(song->channelCount, channels);
            // songFaults answers with text, and an empty string means it found nothing wrong.
            // Comparing with "" makes a failure print the fault itself.
            EXPECT_EQ(xmb::songFaults(song.song), "");
        }
    }
    // The count is patched into the finished bytes, so the rest of the file still describes a
    // module with the default channel count. Only the refusal is checked here, not its message.
    std::vector<uint8_t> bytes = xmb::build(xmb::ModuleSpec{});
    put16(bytes, CHANNELS, 65535); // would be negative as a signed 16-bit count
    Loaded song(loadBytes(bytes));
    EXPECT_EQ(song.song, nullptr);
}

TEST(LoaderLimits, AnEmptyOrderTableOrMoreThan256PatternsAreRefused) {
    const std::vector<uint8_t> good = xmb::build(richModule());
    std::vector<uint8_t> bytes = good;
    put16(bytes, SONG_LENGTH, 0);
    EXPECT_EQ(loadBytes(bytes), nullptr);
    EXPECT_STREQ(lastLoadError(), "the order table is empty");
    // Starts again from the undamaged bytes. With the song length still 0 the module would be
    // refused for its order table, and the pattern count would not be what is tested.
    bytes = good;
    put16(bytes, PATTERNS, 257);
    EXPECT_EQ(loadBytes(bytes), nullptr);
    EXPECT_STREQ(lastLoadError(), "more than 256 patterns");
}

// Overwrites one 16-bit header field per case and then checks all five values, so a clamp that
// disturbs a neighbouring field shows up as well. The fields not hit must keep 4 orders, restart
// 1, speed 6, BPM 125 and 3 instruments.
TEST(LoaderLimits, SongLengthRestartTempoAndInstrumentCountAreClamped) {
    struct Case {
        const char* name;
        size_t offset;
        unsigned value;
        int songLength, restart, speed, bpm, instruments;
    };
    // After the name come the patched offset and its value, then the expected song length,
    // restart, speed, BPM and instrument count. Valid restarts for 4 orders are 0 to 3. Anything
    // from 4 up becomes 0, not the nearest valid entry, while speed and BPM go to the nearest
    // limit.
    const Case cases[] = {
        {"song length 300 is the 256 entries of the order table", SONG_LENGTH, 300, 256, 1, 6, 125,
         3},
        {"a restart at the song length restarts at 0", RESTART, 4, 4, 0, 6, 125, 3},
        {"a restart far past the end restarts at 0", RESTART, 60000, 4, 0, 6, 125, 3},
        {"restart 3 of 4 stays", RESTART, 3, 4, 3, 6, 125, 3},
        {"BPM 0 becomes 1", BPM, 0, 4, 1, 6, 1, 3},
        {"BPM 1000 becomes 255", BPM, 1000, 4, 1, 6, 255, 3},
        {"speed 0 stays: every tick is a row", SPEED, 0, 4, 1, 0, 125, 3},
        {"speed 40000 becomes 255", SPEED, 40000, 4, 1, 255, 125, 3},
        {"instrument counts above 128 keep the 128 a cell can name", INSTRUMENTS, 200, 4, 1, 6, 125,
         128},
    };
    const std::vector<uint8_t> good = xmb::build(richModule());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        put16(bytes, c.offset, c.value);
        Loaded song(loadBytes(bytes));
        ASSERT_NE(song.song, nullptr) << lastLoadError();
        EXPECT_EQ(song->songLength, c.songLength);
        EXPECT_EQ(song->restartPosition, c.restart);
        EXPECT_EQ(song->defaultSpeed, c.speed);
        EXPECT_EQ(song->defaultBpm, c.bpm);
        EXPECT_EQ(song->instrumentCount, c.instruments);
        EXPECT_EQ(xmb::songFaults(song.song), "");
    }
}

// The order table may name patterns that were not stored. The highest entry is 255, so the song
// must have patterns 0 to 255, which makes 256, and the last one must have 64 rows although this
// test defines no such pattern.
TEST(LoaderLimits, EveryPlayedOrderEntryHasAPattern) {
    xmb::ModuleSpec m;
    m.orders.assign(256, 255);
    m.orders[0] = 0;
    Loaded song(xmb::load(m));
    ASSERT_NE(song.song, nullptr);
    EXPECT_EQ(song->patternCount, 256);
    EXPECT_EQ(song->patterns[255].rows, 64);
    EXPECT_EQ(xmb::songFaults(song.song), "");
}

// Pattern 0 gets the odd row count and pattern 1 is an ordinary one behind it. If the reader lost
// its place in the file while cutting pattern 0 down, the row count and note of pattern 1 would
// come out wrong.
TEST(LoaderLimits, PatternRowCounts) {
    struct Case {
        const char* name;
        uint16_t rows;
        bool packed;
        int expectedRows;
    };
    const Case cases[] = {
        {"0 rows play as one empty row", 0, true, 1},
        {"0 rows with packed size 0", 0, false, 1},
        {"256 rows load", 256, true, 256},
        {"257 rows keep the tracker's 256", 257, true, 256},
        {"65535 rows with no data keep 256 empty rows", 65535, false, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xmb::ModuleSpec m;
        m.channels = 2;
        m.orders = {0, 1};
        xmb::PatternSpec p;
        p.rows = c.rows;
        // With packed false the pattern is written with a packed size of 0, so the row count in
        // its header has no data behind it.
        p.emptyAsZero = !c.packed;
        m.patterns = {p, xmb::pattern(2, {"... | F-6 01"}, 3)};
        Loaded song(xmb::load(m));
        ASSERT_NE(song.song, nullptr);
        EXPECT_EQ(song->patterns[0].rows, c.expectedRows);
        EXPECT_EQ(song->patterns[1].rows, 3);
        // F is 5 semitones above C, so F-6 is 6 * 12 + 5 = 77, plus 1 because 0 stands for no
        // note: 78. The cell is in pattern 1, row 0, channel 1.
        EXPECT_EQ(xmb::cellAt(song.song, 1, 0, 1).note, 6 * 12 + 5 + 1);
        EXPECT_EQ(xmb::songFaults(song.song), "");
    }
}

TEST(LoaderLimits, CellValuesOutsideTheirRangesAreCleared) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Cell expected;
    };
    // A first byte with the top bit set is a mask of the fields that follow: bit 0 note, 1
    // instrument, 2 volume column, 3 effect, 4 parameter. So 0x81 brings a note alone, 0x98 an
    // effect and its parameter, and 0x9B everything but the volume column. Without the top bit the
    // byte is itself the note, and the other four fields follow, as in the case of plain note 120.
    // There only the note is cleared and the rest survives.
    const Case cases[] = {
        {"note 98 is no note", {0x81, 98}, {0, 0, 0, 0, 0}},
        {"note 254 is no note", {0x81, 254}, {0, 0, 0, 0, 0}},
        {"note 255 is a key off", {0x81, 255}, {KEY_OFF, 0, 0, 0, 0}},
        {"note 96 stays", {0x81, 96}, {96, 0, 0, 0, 0}},
        {"plain note 120 is no note", {120, 3, 0x40, 1, 2}, {0, 3, 0x40, 1, 2}},
        {"effect 36 is dropped with its parameter", {0x98, 36, 0x37}, {0, 0, 0, 0, 0}},
        {"effect 255 is dropped with its parameter", {0x9B, 50, 2, 255, 0x11}, {50, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xmb::ModuleSpec m;
        xmb::PatternSpec p;
        p.rows = 1;
        // The bytes go in as the pattern's packed data directly, since these out-of-range values
        // have to reach the reader unchanged.
        p.rawPacked = c.bytes;
        m.patterns = {p};
        Loaded song(xmb::load(m));
        ASSERT_NE(song.song, nullptr);
        const Cell& got = xmb::cellAt(song.song, 0, 0, 0);
        EXPECT_EQ(got.note, c.expected.note);
        EXPECT_EQ(got.instrument, c.expected.instrument);
        EXPECT_EQ(got.volumeColumn, c.expected.volumeColumn);
        EXPECT_EQ(got.effect, c.expected.effect);
        EXPECT_EQ(got.param, c.expected.param);
    }
}

// The point count is limited to 12 first, and the indices are then limited to the last point of
// that count. With 255 points and a loop end of 255, the count becomes 12 and the loop end 11.
// With 3 points, a sustain of 200 becomes 2.
TEST(LoaderLimits, EnvelopeCountsAndIndicesStayWithinThePoints) {
    struct Case {
        const char* name;
        uint8_t count, sustain, loopStart, loopEnd;
        uint8_t expectedCount, expectedSustain, expectedLoopStart, expectedLoopEnd;
    };
    const Case cases[] = {
        {"a sound envelope is kept", 4, 1, 1, 3, 4, 1, 1, 3},
        {"13 points are 12", 13, 2, 3, 11, 12, 2, 3, 11},
        {"255 points are 12", 255, 0, 0, 255, 12, 0, 0, 11},
        {"indices at the count name the last point", 4, 4, 4, 4, 4, 3, 3, 3},
        {"indices far past the count name the last point", 3, 200, 100, 250, 3, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xmb::InstrumentSpec in = xmb::instrument(xmb::sample({1, 2}));
        // Both envelopes get the same values through pointers into the instrument, so one set of
        // expected numbers serves for volume and pan alike.
        for (xmb::EnvelopeSpec* e : {&in.volume, &in.pan}) {
            for (int i = 0; i < 12; ++i)
                e->points.push_back({static_cast<uint16_t>(i * 4), static_cast<uint16_t>(i * 5)});
            // All 12 points are filled in whatever the case says, and only the stored count
            // differs. A count of 13 or 255 therefore claims more points than there are.
            e->rawPointCount = c.count;
            e->sustain = c.sustain;
            e->loopStart = c.loopStart;
            e->loopEnd = c.loopEnd;
            e->type = ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP;
        }
        xmb::ModuleSpec m;
        m.instruments = {in};
        Loaded song(xmb::load(m));
        ASSERT_NE(song.song, nullptr);
        const Instrument& got = song->instruments[0];
        EXPECT_EQ(got.volumePointCount, c.expectedCount);
        EXPECT_EQ(got.volumeSustain, c.expectedSustain);
        EXPECT_EQ(got.volumeLoopStart, c.expectedLoopStart);
        EXPECT_EQ(got.volumeLoopEnd, c.expectedLoopEnd);
        EXPECT_EQ(got.panPointCount, c.expectedCount);
        EXPECT_EQ(got.panSustain, c.expectedSustain);
        EXPECT_EQ(got.panLoopStart, c.expectedLoopStart);
        EXPECT_EQ(got.panLoopEnd, c.expectedLoopEnd);
        // Moving the indices must not switch the envelope, its sustain or its loop off: the flags
        // come through as they were stored.
        EXPECT_EQ(got.volumeType, ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP);
        EXPECT_EQ(xmb::songFaults(song.song), "");
    }
}

// Two different rules: a volume of 200 is lowered to the maximum of 64, whereas vibrato type 7
// falls back to 0 instead of the nearest valid type. The depth beside it stays 3, so an unknown
// type does not wipe the other vibrato settings.
TEST(LoaderLimits, InstrumentAndSampleValuesOutsideTheModelAreClamped) {
    xmb::SampleSpec s = xmb::sample({1, 2, 3});
    s.volume = 200;
    xmb::InstrumentSpec in = xmb::instrument(s);
    in.vibratoType = 7;
    in.vibratoDepth = 3;
    xmb::ModuleSpec m;
    m.instruments = {in};
    Loaded song(xmb::load(m));
    ASSERT_NE(song.song, nullptr);
    EXPECT_EQ(song->instruments[0].samples[0]->volume, 64);
    EXPECT_EQ(song->instruments[0].vibratoType, 0);
    EXPECT_EQ(song->instruments[0].vibratoDepth, 3);
}

// The sample has 50 values, so a loop from 30 may last 20 at most, and one from 45 at most 5. A
// start of 50 or more leaves nothing to loop: the mode becomes LOOP_NONE, and start and length
// then cover the whole sample, 0 and 50.
TEST(LoaderLimits, LoopsThatRunPastTheSampleEndAreCut) {
    struct Case {
        const char* name;
        uint8_t loop;
        uint32_t start, length; // samples
        uint8_t mode;
        uint32_t expectedStart, expectedLength;
    };
    // The two cases near 2^32 catch a check that adds start and length in 32 bits. 40 + 0xFFFFFFF0
    // wraps to 24, and 0xFFFFFFF0 + 0x20 wraps to 16. Both sums look as if the loop ended inside
    // the 50 values.
    const Case cases[] = {
        {"a loop within the sample is kept", xmb::LOOP_FWD, 10, 20, LOOP_FORWARD, 10, 20},
        {"a loop ending past the end ends at the end", xmb::LOOP_FWD, 30, 100, LOOP_FORWARD, 30,
         20},
        {"ping-pong past the end likewise", xmb::LOOP_PING, 45, 6, LOOP_PINGPONG, 45, 5},
        {"a loop starting at the end is no loop", xmb::LOOP_FWD, 50, 10, LOOP_NONE, 0, 50},
        {"a loop starting past the end is no loop", xmb::LOOP_PING, 1000, 10, LOOP_NONE, 0, 50},
        {"start and length that overflow 32 bits", xmb::LOOP_FWD, 40, 0xFFFFFFF0u, LOOP_FORWARD, 40,
         10},
        {"a start near 2^32 is no loop", xmb::LOOP_FWD, 0xFFFFFFF0u, 0x20, LOOP_NONE, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> values(50);
        for (size_t k = 0; k < values.size(); ++k)
            values[k] = static_cast<int16_t>(k * 10 + 1);
        xmb::SampleSpec s = xmb::sample(values, c.loop);
        // With 8-bit data one byte is one sample, so the raw loop fields can take the case's
        // numbers, which count samples, without conversion.
        s.sixteenBit = false;
        s.values.clear();
        s.rawData = std::vector<uint8_t>(50, 1);
        s.rawLoopStart = c.start;
        s.rawLoopLength = c.length;
        xmb::ModuleSpec m;
        m.instruments = {xmb::instrument(s)};
        Loaded song(xmb::load(m));
        ASSERT_NE(song.song, nullptr);
        const Sample& got = *song->instruments[0].samples[0];
        EXPECT_EQ(got.length, 50u);
        EXPECT_EQ(got.loopMode, c.mode);
        EXPECT_EQ(got.loopStart, c.expectedStart);
        EXPECT_EQ(got.loopLength, c.expectedLength);
        EXPECT_EQ(xmb::songFaults(song.song), "");
    }
}

// The claimed length counts bytes and the expected length counts samples. Ten stored bytes are 10
// samples in 8 bits but 5 in 16 bits, and 7 bytes make 3 whole 16-bit samples with the odd byte
// left over.
TEST(LoaderLimits, SampleLengthsAreCutToTheBytesTheFileHolds) {
    struct Case {
        const char* name;
        bool sixteenBit;
        uint32_t claimedBytes;
        size_t storedBytes;
        uint32_t expectedLength;
    };
    const Case cases[] = {
        {"8-bit, 4 GiB claimed, 10 bytes there", false, 0xFFFFFFFFu, 10, 10},
        {"16-bit, 4 GiB claimed, 10 bytes there", true, 0xFFFFFFFEu, 10, 5},
        {"16-bit, odd bytes left", true, 1000, 7, 3},
        {"8-bit, nothing left", false, 100, 0, 0},
        {"exactly the bytes there", false, 10, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xmb::SampleSpec s;
        s.sixteenBit = c.sixteenBit;
        s.rawData = std::vector<uint8_t>(c.storedBytes, 2);
        s.rawLength = c.claimedBytes;
        s.loop = xmb::LOOP_FWD;
        s.rawLoopStart = 0;
        // The loop claims as much as the sample does, so it has to shrink along with the length or
        // it would run past the data that was loaded.
        s.rawLoopLength = c.claimedBytes;
        xmb::ModuleSpec m;
        m.instruments = {xmb::instrument(s)};
        Loaded song(xmb::load(m));
        ASSERT_NE(song.song, nullptr);
        const Sample& got = *song->instruments[0].samples[0];
        EXPECT_EQ(got.length, c.expectedLength);
        // The sum is formed in 64 bits so that the check itself cannot wrap and accept a huge
        // loop. For the sample with no data it requires both start and length to be 0.
        EXPECT_LE(static_cast<uint64_t>(got.loopStart) + got.loopLength, got.length);
        EXPECT_EQ(xmb::songFaults(song.song), "");
    }
}

// Every sample claims 4 GiB while 16 * 100 = 1600 bytes are stored. A loader that measured each
// claim against the file without counting what earlier samples had already used would hand out the
// same bytes repeatedly.
TEST(LoaderLimits, HugeClaimedSamplesTogetherGetNoMoreThanTheFileHolds) {
    xmb::InstrumentSpec in;
    for (int j = 0; j < 16; ++j) {
        xmb::SampleSpec s;
        s.sixteenBit = j % 2 == 0;
        s.rawData = std::vector<uint8_t>(100, 1);
        s.rawLength = 0xFFFFFFFFu;
        in.samples.push_back(s);
    }
    xmb::ModuleSpec m;
    m.instruments = {in};
    m.rawInstrumentCount = 128; // the other 127 lie past the end of the file
    std::vector<uint8_t> bytes = xmb::build(m);
    Loaded song(loadBytes(bytes));
    ASSERT_NE(song.song, nullptr) << lastLoadError();
    uint64_t total = 0;
    for (int i = 0; i < song->instrumentCount; ++i)
        for (int j = 0; j < song->instruments[i].sampleCount; ++j)
            total += song->instruments[i].samples[j]->length;
    // A sample value takes at least one byte, so 1600 stored bytes can never give more than 1600
    // values in all, whatever the mix of 8 and 16 bits.
    EXPECT_LE(total, 1600u);
    // Keeps the limit above from being met by simply dropping all the sample data.
    EXPECT_GT(total, 0u);
    EXPECT_EQ(xmb::songFaults(song.song), "");
}

TEST(LoaderLimits, HeadersThatPointOutsideTheFile) {
    {
        SCOPED_TRACE("module header size past the end");
        xmb::ModuleSpec m;
        // The largest sizes are chosen to upset 32-bit arithmetic. The size field sits at offset
        // 60, and 60 + 0x7FFFFFF0 no longer fits a signed 32-bit number.
        m.rawHeaderSizeField = 0x7FFFFFF0u;
        Loaded song(xmb::load(m));
        EXPECT_EQ(song.song, nullptr);
        EXPECT_STREQ(lastLoadError(), "the header size points past the end of the file");
    }
    {
        SCOPED_TRACE("module header size of 4 GiB");
        xmb::ModuleSpec m;
        // Added to offset 60 in unsigned 32 bits, this size wraps to 59, which would seem to lie
        // inside the file.
        m.rawHeaderSizeField = 0xFFFFFFFFu;
        Loaded song(xmb::load(m));
        EXPECT_EQ(song.song, nullptr);
    }
    {
        SCOPED_TRACE("an instrument header size past the end is damaged and leaves the rest empty");
        xmb::ModuleSpec m = richModule();
        // Unlike the module header, a bad instrument header does not refuse the song. The next
        // instrument is found by way of this size, so once it is unusable the sound instrument
        // behind it comes out empty too, and the load report names the damaged field.
        m.instruments[0].rawHeaderSizeField = 0xFFFFFFF0u;
        Loaded song(xmb::load(m));
        ASSERT_NE(song.song, nullptr);
        EXPECT_EQ(lastLoadReport().damagedField, DamagedField::INSTRUMENT_HEADER_SIZE);
        EXPECT_EQ(song->instruments[0].sampleCount, 0);
        EXPECT_EQ(song->instruments[1].sampleCount, 0);
        EXPECT_EQ(xmb::songFaults(song.song), "");
    }
}

// A file that ends before the header's size field is refused as a header cut short; from
// the size field on, the size says how much header there must be.
TEST(LoaderLimits, AFileCutBeforeTheHeaderSizeSaysSo) {
    const std::vector<uint8_t> whole = xmb::build(richModule());
    struct Case {
        size_t size;
        std::string error;
    };
    // The size field takes up bytes 60 to 63, so 63 bytes still cut it and 64 is the first length
    // at which it can be read. From there the message changes, because the size now asks for more
    // header than the file has.
    const Case cases[] = {
        {17, "the header itself is cut short at 17 bytes"},
        {37, "the header itself is cut short at 37 bytes"},
        {59, "the header itself is cut short at 59 bytes"},
        {63, "the header itself is cut short at 63 bytes"},
        {64, "the header size points past the end of the file"},
        {200, "the header size points past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Loaded song(loadBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + long(c.size))));
        EXPECT_EQ(song.song, nullptr);
        // The expected text is a std::string, so this compares the characters and not two
        // pointers.
        EXPECT_EQ(lastLoadError(), c.error);
    }
}

// Every prefix of a module either loads within the limits or is refused.
TEST(LoaderLimits, TruncatedFilesLoadSoundlyOrAreRefused) {
    const std::vector<uint8_t> full = xmb::build(richModule());
    {
        // The whole file must load first. Otherwise the loop below could pass with every prefix
        // refused for a reason that has nothing to do with its length.
        Loaded song(loadBytes(full));
        ASSERT_NE(song.song, nullptr) << lastLoadError();
        ASSERT_EQ(xmb::songFaults(song.song), "");
    }
    for (size_t size = 0; size < full.size(); ++size) {
        SCOPED_TRACE(size);
        Loaded song(loadBytes(std::vector<uint8_t>(full.begin(), full.begin() + size)));
        // The header fields end at byte 80, after the BPM, and the 256-byte order table follows:
        // 80 + 256 = 336. Beyond that either outcome is allowed, but a refusal has to come with a
        // message.
        if (size < 336) {
            EXPECT_EQ(song.song, nullptr); // the header itself is cut
        }
        if (song.song)
            ASSERT_EQ(xmb::songFaults(song.song), "");
        else
            ASSERT_STRNE(lastLoadError(), "");
    }
}

// Random damage to a sound module, with a fixed seed: whatever it hits, the result is
// refused or sound.
TEST(LoaderLimits, DamagedModulesLoadSoundlyOrAreRefused) {
    const std::vector<uint8_t> full = xmb::build(richModule());
    // The standard fixes the numbers mt19937 gives for a seed, so the round number in a failure's
    // trace is enough to find the same damage again on another platform.
    std::mt19937 random(20010615);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = full;
        int hits = 1 + static_cast<int>(random() % 8);
        for (int h = 0; h < hits; ++h) {
            // Offsets run from 17 to the last byte. Damage to the first 17 could get the file
            // refused at once, before the reader reaches the parts this test is after.
            size_t at = 17 + random() % (bytes.size() - 17); // keep the signature
            // About a quarter of the hits write 0xFF, which drives counts, sizes and indices
            // towards their largest values. The others write the low byte of a fresh random
            // number.
            bytes[at] = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random());
        }
        SCOPED_TRACE(round);
        Loaded song(loadBytes(bytes));
        if (song.song) {
            // Counted so that the test cannot pass on refusals alone: more than 1000 of the 3000
            // rounds must give a song that songFaults really examined.
            ++loaded;
            ASSERT_EQ(xmb::songFaults(song.song), "");
        }
    }
    EXPECT_GT(loaded, 1000); // most damage is survivable
}

} // namespace
