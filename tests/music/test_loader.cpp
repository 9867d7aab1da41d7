// The XM reader: how each part of the file becomes the Song, and what loadSong, readModule
// and releaseSong do with sources that open, fail or refuse.
#include "music/module_source.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "tests/music/support/xm_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using xmb::cell;

using xmb::Loaded;

// Wraps one sample spec in one instrument and leaves everything else at the ModuleSpec defaults,
// so a sample test states only what it checks. The spec is taken by value and moved into the
// instrument.
xmb::ModuleSpec oneSampleModule(xmb::SampleSpec s) {
    xmb::ModuleSpec m;
    m.instruments = {xmb::instrument(std::move(s))};
    return m;
}

// Follows the pointers without checking them, so a caller asserts that the song is not null first.
// The reference points into the song and is usable only while the song lives.
const Sample& firstSample(const Song* song) {
    return *song->instruments[0].samples[0];
}

// Starts at step, not at 0, so with a positive step no value can be mistaken for a zeroed guard:
// ramp(30, 100) runs from 100 to 3000 and data[k] is (k + 1) * 100. The product is narrowed to 16
// bits, so n * step has to stay within 32767.
std::vector<int16_t> ramp(int n, int16_t step) {
    std::vector<int16_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(static_cast<int16_t>((i + 1) * step));
    return v;
}

TEST(LoaderHeader, TheModuleHeaderFillsTheSongAndLeavesThePlaybackStateZero) {
    xmb::ModuleSpec m;
    m.channels = 12;
    // Four entries whose highest is 2: songLength has to come out as 4 and usedPatternCount as 2 +
    // 1 = 3, so the two cannot be confused.
    m.orders = {0, 1, 0, 2};
    m.restart = 2;
    m.flags = 0;
    m.speed = 5;
    m.bpm = 140;
    m.patterns = {xmb::PatternSpec{}, xmb::PatternSpec{}, xmb::PatternSpec{}};
    m.instruments = {xmb::instrument(xmb::sample({1, 2, 3}))};
    Loaded song(xmb::load(m));
    ASSERT_NE(song.song, nullptr) << lastLoadError();
    EXPECT_STREQ(lastLoadError(), "");
    EXPECT_EQ(song->songLength, 4);
    EXPECT_EQ(song->restartPosition, 2);
    EXPECT_EQ(song->channelCount, 12);
    EXPECT_EQ(song->usedPatternCount, 3);
    EXPECT_EQ(song->patternCount, 3);
    EXPECT_EQ(song->instrumentCount, 1);
    EXPECT_EQ(song->flags, 0);
    EXPECT_EQ(song->defaultSpeed, 5);
    EXPECT_EQ(song->defaultBpm, 140);
    EXPECT_EQ(song->orderTable[3], 2);
    // The first entry past songLength: what the song does not use of the table reads as zero.
    EXPECT_EQ(song->orderTable[4], 0);
    EXPECT_EQ(song->defaultGlobalVolume, 64);
    EXPECT_EQ(song->tickFunction, nullptr); // the play installs the sequencer
    EXPECT_EQ(song->sampleLoadCallback, nullptr);
    EXPECT_EQ(song->samplesLeftInTick, 0);
    EXPECT_EQ(song->samplesPerTick, 0);
    EXPECT_EQ(song->globalVolume, 0);
    EXPECT_EQ(song->globalVolumeSlide, 0);
    EXPECT_EQ(song->tick, 0);
    // The file's speed of 5 went to defaultSpeed only. The running speed, like the bpm below,
    // stays 0 after a load.
    EXPECT_EQ(song->speed, 0);
    EXPECT_EQ(song->bpm, 0);
    EXPECT_EQ(song->row, 0);
    EXPECT_EQ(song->order, 0);
    EXPECT_EQ(song->patternDelay, 0);
    EXPECT_EQ(song->nextRow, 0);
    EXPECT_EQ(song->nextOrder, 0);
    // An empty string is the result for a song in which songFaults finds nothing to report.
    EXPECT_EQ(xmb::songFaults(song.song), "");
}

TEST(LoaderHeader, EveryByteOfTheSignatureCounts) {
    // The unchanged bytes have to load first. Otherwise the refusals below could come from
    // something other than the flipped byte.
    const std::vector<uint8_t> good = xmb::build(xmb::ModuleSpec{});
    xmb::installBytes(good);
    Loaded accepted(loadSong("m", nullptr));
    ASSERT_NE(accepted.song, nullptr) << lastLoadError();

    for (size_t i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        // A fresh copy for each round, so exactly one of the 17 signature bytes is wrong at a
        // time.
        std::vector<uint8_t> bytes = good;
        bytes[i] ^= 0x20; // case of a letter, or the trailing blank becomes a NUL
        xmb::installBytes(bytes);
        EXPECT_EQ(loadSong("m", nullptr), nullptr);
        EXPECT_STREQ(lastLoadError(), "wrong signature");
    }
    // Sources that end inside the 17-byte signature, the longest of them one byte short. They have
    // to give the same error as a wrong byte, not a different one for the short read.
    for (size_t size : {0, 1, 16}) {
        SCOPED_TRACE(size);
        xmb::installBytes(std::vector<uint8_t>(good.begin(), good.begin() + size));
        EXPECT_EQ(loadSong("m", nullptr), nullptr);
        EXPECT_STREQ(lastLoadError(), "wrong signature");
    }
}

TEST(LoaderHeader, ALargerHeaderSizeMovesThePatterns) {
    xmb::ModuleSpec m;
    // The size counts from offset 60, so the first pattern header moves from 60 + 276 = 336 to 60
    // + 300 = 360. A reader with a fixed offset would take the extra bytes for a pattern header.
    m.headerSize = 300; // 24 bytes after the order table
    m.patterns = {xmb::pattern(1, {"C-4 01 .. ..."})};
    Loaded song(xmb::load(m));
    ASSERT_NE(song.song, nullptr) << lastLoadError();
    EXPECT_EQ(song->patterns[0].rows, 64);
    // Notes count from 1 at C-0, so C-4 is 4 * 12 + 0 + 1 = 49.
    EXPECT_EQ(xmb::cellAt(song.song, 0, 0, 0).note, 49);
    EXPECT_EQ(xmb::cellAt(song.song, 0, 0, 0).instrument, 1);
}

TEST(LoaderPatterns, OrderEntriesPastTheStoredPatternsGetEmpty64RowPatterns) {
    xmb::ModuleSpec m;
    // The highest entry decides how many patterns are needed: 19 gives 20, although there are only
    // three orders and the last of them is 3. Ten patterns are stored, so 10 to 19 have to be made
    // by the reader.
    m.orders = {0, 19, 3};
    m.patterns.assign(10, xmb::PatternSpec{});
    // A row count other than 64 shows that the stored patterns keep their own length while the
    // added ones get the default.
    m.patterns[0].rows = 8;
    m.channels = 2;
    Loaded song(xmb::load(m));
    ASSERT_NE(song.song, nullptr) << lastLoadError();
    EXPECT_EQ(song->usedPatternCount, 20);
    EXPECT_EQ(song->patternCount, 20);
    EXPECT_EQ(song->patterns[0].rows, 8);
    for (int p = 10; p < 20; ++p) {
        // Stops the test if the row count is wrong, since the loop below reads 64 * 2 cells and
        // would run past a shorter pattern.
        ASSERT_EQ(song->patterns[p].rows, 64);
        for (int i = 0; i < 64 * 2; ++i) {
            const Cell& c = song->patterns[p].data[i];
            // The OR of the five fields is zero only if each of them is zero.
            EXPECT_EQ(c.note | c.instrument | c.volumeColumn | c.effect | c.param, 0);
        }
    }
}

TEST(LoaderPatterns, MoreStoredPatternsThanTheOrderTableUsesAreAllKept) {
    xmb::ModuleSpec m;
    m.orders = {1};
    m.patterns.assign(5, xmb::PatternSpec{});
    Loaded song(xmb::load(m));
    ASSERT_NE(song.song, nullptr);
    // The two counts differ here: the highest order entry, 1, gives 2 used patterns, while
    // patternCount covers all 5 stored ones. In the test before this one the order table was the
    // larger side and both came out as 20.
    EXPECT_EQ(song->usedPatternCount, 2);
    EXPECT_EQ(song->patternCount, 5);
}

TEST(LoaderPatterns, APackedSizeOfZeroGivesEmptyRowsAndNoDataIsRead) {
    xmb::ModuleSpec m;
    m.channels = 3;
    m.orders = {0, 1};
    // The second pattern has its only note in channel 1. It comes out right only if the reader
    // consumed nothing for the cells of the pattern before it.
    m.patterns = {xmb::PatternSpec{}, xmb::pattern(3, {"... | D#5 02 40 C20"}, 16)};
    m.patterns[0].rows = 32;
    // Makes the builder store a packed size of 0 for this pattern in place of packed empty cells.
    m.patterns[0].emptyAsZero = true;
    Loaded song(xmb::load(m));
    ASSERT_NE(song.song, nullptr);
    EXPECT_EQ(song->patterns[0].rows, 32);
    for (int i = 0; i < 32 * 3; ++i)
        EXPECT_EQ(song->patterns[0].data[i].note, 0);
    // The next pattern starts right after the 9-byte header.
    ASSERT_EQ(song->patterns[1].rows, 16);
    const Cell& c = xmb::cellAt(song.song, 1, 0, 1);
    // D# is three semitones above C, so D#5 is 5 * 12 + 3 + 1 = 64.
    EXPECT_EQ(c.note, 5 * 12 + 3 + 1);
    EXPECT_EQ(c.instrument, 2);
    EXPECT_EQ(c.volumeColumn, 0x40);
    // The effect is a single digit that goes on past 9 with letters, so C is 12.
    EXPECT_EQ(c.effect, 12);
    EXPECT_EQ(c.param, 0x20);
}

TEST(LoaderPatterns, PackedAndPlainCellsDecodeToTheSameFields) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Cell expected;
    };
    // A first byte with bit 0x80 set is a mask: its bits 0x01, 0x02, 0x04, 0x08 and 0x10 say which
    // of note, instrument, volume column, effect and parameter follow, in that order. 0x98 is 0x80
    // + 0x08 + 0x10, so an effect and a parameter follow. With bit 0x80 clear the byte is itself
    // the note and four more bytes come after it.
    const Case cases[] = {
        {"0x80 is an empty cell", {0x80}, {0, 0, 0, 0, 0}},
        {"0x83 reads a note and an instrument", {0x83, 49, 3}, {49, 3, 0, 0, 0}},
        {"0x9F reads all five", {0x9F, 12, 5, 0x30, 15, 0x06}, {12, 5, 0x30, 15, 0x06}},
        {"0x98 reads effect and parameter", {0x98, 10, 0x0F}, {0, 0, 0, 10, 0x0F}},
        {"0x84 reads the volume column", {0x84, 0x50}, {0, 0, 0x50, 0, 0}},
        {"a plain cell is five bytes", {49, 1, 0x20, 4, 0x48}, {49, 1, 0x20, 4, 0x48}},
        {"a plain cell with no note", {0, 2, 0, 0, 0}, {0, 2, 0, 0, 0}},
        {"note 97 becomes key off", {0x81, 97}, {KEY_OFF, 0, 0, 0, 0}},
        {"plain note 97 becomes key off", {97, 0, 0, 0, 0}, {KEY_OFF, 0, 0, 0, 0}},
        {"instrument 128 stays", {0x82, 128}, {0, 128, 0, 0, 0}},
        {"instrument 129 becomes none", {0x82, 129}, {0, 0, 0, 0, 0}},
        {"instrument 255 becomes none", {0x82, 255}, {0, 0, 0, 0, 0}},
        {"effect 35 stays", {0x98, 35, 0x11}, {0, 0, 0, 35, 0x11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xmb::ModuleSpec m;
        m.channels = 2;
        xmb::PatternSpec p;
        // One row of two channels makes exactly two cells: the one under test and the known one
        // behind it.
        p.rows = 1;
        // The cell under test, then a known cell that shows where the decoder went on.
        p.rawPacked = c.bytes;
        // A packed cell with only a note, 96, which is the highest value below key off. If the
        // first cell took one byte too many or too few, channel 1 would not read as 96.
        p.rawPacked->insert(p.rawPacked->end(), {0x81, 96});
        m.patterns = {p};
        Loaded song(xmb::load(m));
        ASSERT_NE(song.song, nullptr);
        const Cell& got = xmb::cellAt(song.song, 0, 0, 0);
        EXPECT_EQ(got.note, c.expected.note);
        EXPECT_EQ(got.instrument, c.expected.instrument);
        EXPECT_EQ(got.volumeColumn, c.expected.volumeColumn);
        EXPECT_EQ(got.effect, c.expected.effect);
        EXPECT_EQ(got.param, c.expected.param);
        EXPECT_EQ(xmb::cellAt(song.song, 0, 0, 1).note, 96);
    }
}

TEST(LoaderInstruments, TheInstrumentHeaderFillsMapEnvelopesAndVibrato) {
    xmb::InstrumentSpec in;
    // Two values in each sample, all different, so the check of data[1] in the third one fails if
    // either sample before it was read with the wrong length.
    in.samples = {xmb::sample({1, 2}), xmb::sample({3, 4}), xmb::sample({5, 6})};
    for (int n = 0; n < 96; ++n)
        in.sampleMap[n] = static_cast<uint8_t>(n % 3);
    // This entry names a sample the instrument does not have, and even lies past its 16 slots. The
    // loader keeps the map as written, so code that reads the map cannot take an entry for a valid
    // index.
    in.sampleMap[95] = 20;
    in.volume.points = {{0, 64}, {10, 32}, {20, 48}, {40, 0}};
    in.volume.sustain = 1;
    in.volume.loopStart = 1;
    in.volume.loopEnd = 2;
    in.volume.type = ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP;
    in.pan.points = {{0, 32}, {5, 0}, {9, 64}};
    in.pan.sustain = 2;
    in.pan.type = ENVELOPE_ON;
    in.vibratoType = 2;
    in.vibratoSweep = 7;
    in.vibratoDepth = 9;
    in.vibratoRate = 11;
    in.fadeout = 128;
    xmb::ModuleSpec m;
    m.instruments = {in};
    Loaded song(xmb::load(m));
    ASSERT_NE(song.song, nullptr) << lastLoadError();
    const Instrument& got = song->instruments[0];
    EXPECT_EQ(got.sampleCount, 3);
    EXPECT_EQ(got.sampleMap[0], 0);
    EXPECT_EQ(got.sampleMap[4], 1);
    EXPECT_EQ(got.sampleMap[95], 20);
    EXPECT_EQ(got.volumePointCount, 4);
    EXPECT_EQ(got.volumeEnvelope[2].x, 20);
    EXPECT_EQ(got.volumeEnvelope[2].y, 48);
    EXPECT_EQ(got.volumeEnvelope[3].x, 40);
    EXPECT_EQ(got.volumeSustain, 1);
    EXPECT_EQ(got.volumeLoopStart, 1);
    EXPECT_EQ(got.volumeLoopEnd, 2);
    EXPECT_EQ(got.volumeType, ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP);
    EXPECT_EQ(got.panPointCount, 3);
    EXPECT_EQ(got.panEnvelope[2].y, 64);
    EXPECT_EQ(got.panSustain, 2);
    EXPECT_EQ(got.panType, ENVELOPE_ON);
    EXPECT_EQ(got.vibratoType, 2);
    EXPECT_EQ(got.vibratoSweep, 7);
    EXPECT_EQ(got.vibratoDepth, 9);
    EXPECT_EQ(got.vibratoRate, 11);
    // The doubled value is the step the song works with, so a comparison with a file's number has
    // to allow for the factor of two.
    EXPECT_EQ(got.fadeout, 256); // twice the file's 128
    for (int j = 0; j < 3; ++j)
        EXPECT_NE(got.samples[j], &dummySample);
    EXPECT_EQ(got.samples[2]->data[1], 6);
    // Slots without a sample of their own point at the shared dummySample and not at null, so each
    // of the 16 can be followed.
    for (int j = 3; j < 16; ++j)
        EXPECT_EQ(got.samples[j], &dummySample);
    EXPECT_EQ(xmb::songFaults(song.song), "");
}

TEST(LoaderInstruments, AnEnvelopeWithFewerThanTwoPointsIsOff) {
    // An envelope needs two points to have a line between them. With 0 or 1 the loader clears the
    // whole type, the sustain and loop bits included, and not just ENVELOPE_ON.
    for (int points : {0, 1}) {
        SCOPED_TRACE(points);
        xmb::InstrumentSpec in = xmb::instrument(xmb::sample({1}));
        in.volume.points.assign(points, EnvelopePoint{0, 64});
        in.volume.type = ENVELOPE_ON | ENVELOPE_SUSTAIN;
        in.pan.points.assign(points, EnvelopePoint{0, 32});
        in.pan.type = ENVELOPE_ON | ENVELOPE_LOOP;
        xmb::ModuleSpec m;
        m.instruments = {in};
        Loaded song(xmb::load(m));
        ASSERT_NE(song.song, nullptr);
        EXPECT_EQ(song->instruments[0].volumeType, 0);
        EXPECT_EQ(song->instruments[0].panType, 0);
    }
}

TEST(LoaderInstruments, AnInstrumentWithoutSamplesEndsAfterItsHeaderSize) {
    xmb::InstrumentSpec empty;
    // The header of an instrument without samples normally takes 29 bytes, so this one has 4 more.
    // The next instrument has to be looked for at the stored size. A reader that went on after 29
    // bytes would take the rest for the start of the next header.
    empty.rawHeaderSize = 33;
    xmb::InstrumentSpec next = xmb::instrument(xmb::sample({100, 200, 300}));
    next.fadeout = 5;
    xmb::ModuleSpec m;
    m.instruments = {empty, next};
    Loaded song(xmb::load(m));
    ASSERT_NE(song.song, nullptr) << lastLoadError();
    EXPECT_EQ(song->instruments[0].sampleCount, 0);
    for (Sample* slot : song->instruments[0].samples)
        EXPECT_EQ(slot, &dummySample);
    EXPECT_EQ(song->instruments[1].sampleCount, 1);
    EXPECT_EQ(song->instruments[1].fadeout, 10);
    EXPECT_EQ(song->instruments[1].samples[0]->data[2], 300);
}

// The fade-out step is twice the file's value in 16 bits: from 0x8000 on, doubling would wrap
// to no fade at all (0x8000) or next to none (0x8001), so the file's value is clamped to
// 0x7FFF, as steep a fade as the step holds, and the report counts it.
TEST(LoaderInstruments, AFadeOutTooLargeToDoubleIsClampedNeverWrapped) {
    // The loaded value is twice the smaller of the stored value and 0x7FFF: 0x1000 gives 0x2000,
    // and from 0x7FFF on the result stays at 0xFFFE.
    struct Case {
        uint16_t stored, loaded;
        bool clamped;
    };
    const Case cases[] = {{0x1000, 0x2000, false},
                          {0x7FFF, 0xFFFE, false},
                          {0x8000, 0xFFFE, true},
                          {0x8001, 0xFFFE, true},
                          {0xFFFF, 0xFFFE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        xmb::ModuleSpec m = oneSampleModule(xmb::sample({1, 2}));
        m.instruments[0].fadeout = c.stored;
        m.instruments.push_back(xmb::instrument(xmb::sample({3})));
        // This second instrument is clamped in each case, so the expected count is 1 or 2 and
        // never 0. The count also has to start afresh with each load, or it would grow from case
        // to case.
        m.instruments[1].fadeout = 0x9000;
        Loaded song(xmb::load(m));
        ASSERT_NE(song.song, nullptr) << lastLoadError();
        EXPECT_EQ(song->instruments[0].fadeout, c.loaded);
        EXPECT_EQ(lastLoadReport().fadeoutsClamped, c.clamped ? 2 : 1);
        // The report holds the largest value as stored in the file, before clamping: 0x9000 from
        // the second instrument, except in the last case, where 0xFFFF is larger.
        EXPECT_EQ(lastLoadReport().mostFadeout, std::max<uint16_t>(c.stored, 0x9000));
    }
}

TEST(LoaderSamples, TypeBitsLengthsAndLoopsBecomeSampleCounts) {
    struct Case {
        const char* name;
        uint8_t type;
        uint32_t lengthBytes, loopStartBytes, loopLengthBytes;
        uint8_t mode;
        uint32_t length, loopStart, loopLength;
    };
    // The low two bits of the type select the loop and 0x10 marks 16-bit data, for which byte
    // counts are halved. 0xE4 has none of these bits set. A sample without a loop does not keep
    // the file's loop fields: it gets start 0 and its whole length as loop length. The check for
    // an empty loop comes after the halving, so one byte of 16-bit loop, 1 / 2 = 0, counts as no
    // loop.
    const Case cases[] = {
        {"no loop", 0x00, 100, 10, 20, LOOP_NONE, 100, 0, 100},
        {"forward", 0x01, 100, 10, 20, LOOP_FORWARD, 100, 10, 20},
        {"ping-pong", 0x02, 100, 10, 20, LOOP_PINGPONG, 100, 10, 20},
        {"both loop bits load as ping-pong", 0x03, 100, 10, 20, LOOP_PINGPONG, 100, 10, 20},
        {"16-bit halves every count", 0x11, 1000, 200, 100, LOOP_FORWARD, 500, 100, 50},
        {"16-bit without loop", 0x10, 1000, 200, 100, LOOP_NONE, 500, 0, 500},
        {"16-bit loop of zero length is no loop", 0x11, 1000, 200, 0, LOOP_NONE, 500, 0, 500},
        {"a one-byte 16-bit loop halves to zero: no loop", 0x12, 1000, 200, 1, LOOP_NONE, 500, 0,
         500},
        {"forward loop of zero length is no loop", 0x01, 64, 8, 0, LOOP_NONE, 64, 0, 64},
        {"unused type bits are ignored", 0xE4, 64, 8, 4, LOOP_NONE, 64, 0, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xmb::SampleSpec s;
        // The data has exactly the stated number of bytes. Its values play no part here, because
        // only the header fields are compared.
        s.rawData = std::vector<uint8_t>(c.lengthBytes, 1);
        s.rawType = c.type;
        s.rawLoopStart = c.loopStartBytes;
        s.rawLoopLength = c.loopLengthBytes;
        Loaded song(xmb::load(oneSampleModule(s)));
        ASSERT_NE(song.song, nullptr);
        const Sample& got = firstSample(song.song);
        EXPECT_EQ(got.loopMode, c.mode);
        EXPECT_EQ(got.length, c.length);
        EXPECT_EQ(got.loopStart, c.loopStart);
        EXPECT_EQ(got.loopLength, c.loopLength);
        // Holds for the 8-bit cases too, since their data is widened while loading: bits describes
        // the data in memory, not the file.
        EXPECT_EQ(got.bits, 16);
        EXPECT_EQ(xmb::songFaults(song.song), "");
    }
}

// Each of these fields is one byte in the file. The negative finetune and relative note fail if
// read as unsigned, and the panning of 200 fails if read as signed.
TEST(LoaderSamples, SampleHeaderFieldsAreKept) {
    xmb::SampleSpec s = xmb::sample({1, 2, 3});
    s.volume = 40;
    s.finetune = -100;
    s.panning = 200;
    s.relativeNote = -12;
    Loaded song(xmb::load(oneSampleModule(s)));
    ASSERT_NE(song.song, nullptr);
    const Sample& got = firstSample(song.song);
    EXPECT_EQ(got.volume, 40);
    EXPECT_EQ(got.finetune, -100);
    EXPECT_EQ(got.panning, 200);
    EXPECT_EQ(got.relativeNote, -12);
}

TEST(LoaderSamples, EightBitDeltasWidenToSixteenBits) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stored;
        std::vector<int16_t> expected;
    };
    // The running sum is kept in 8 bits and then multiplied by 256. In the last case 127 + 1 wraps
    // to -128 and -128 - 1 wraps back to 127, which gives 32512, -32768, 32512. A sum kept in 16
    // bits before widening would not wrap there.
    const Case cases[] = {
        {"1, 1, 1 sums to 256, 512, 768", {1, 1, 1}, {256, 512, 768}},
        {"0x80 gives -32768", {0x80}, {-32768}},
        {"0x7F gives 32512", {0x7F}, {32512}},
        {"the running sum wraps in 8 bits", {0x7F, 0x01, 0xFF}, {32512, -32768, 32512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xmb::SampleSpec s;
        s.sixteenBit = false;
        s.rawData = c.stored;
        Loaded song(xmb::load(oneSampleModule(s)));
        ASSERT_NE(song.song, nullptr);
        const Sample& got = firstSample(song.song);
        // Has to stop the test on a mismatch, because the loop below indexes the data by the
        // expected size.
        ASSERT_EQ(got.length, c.expected.size());
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ(got.data[k], c.expected[k]);
        // The buffer extends SAMPLE_SLACK values past the end. With no loop there is nothing to
        // repeat, so all of them are zero.
        for (int k = 0; k < SAMPLE_SLACK; ++k)
            EXPECT_EQ(got.data[got.length + k], 0);
    }
}

TEST(LoaderSamples, SixteenBitDeltasAreLittleEndianAndWrap) {
    xmb::SampleSpec s;
    // Four deltas, low byte first: 0x1234, 0x0001, 0x7FFF and 0x0002.
    s.rawData = std::vector<uint8_t>{0x34, 0x12, 0x01, 0x00, 0xFF, 0x7F, 0x02, 0x00};
    Loaded song(xmb::load(oneSampleModule(s)));
    ASSERT_NE(song.song, nullptr);
    const Sample& got = firstSample(song.song);
    ASSERT_EQ(got.length, 4u);
    EXPECT_EQ(got.data[0], 0x1234);
    EXPECT_EQ(got.data[1], 0x1235);
    // 0x1235 + 0x7FFF is 0x9234, which as a signed 16-bit value is negative. The cast wraps the
    // expected value just as the decoder has to wrap its sum.
    EXPECT_EQ(got.data[2], static_cast<int16_t>(0x1235 + 0x7FFF));
    EXPECT_EQ(got.data[3], static_cast<int16_t>(0x1235 + 0x7FFF + 2));
}

TEST(LoaderSamples, TheBuilderRoundTripsSampleValues) {
    // Some neighbours lie further apart than a 16-bit delta can say. From -32768 to 32767 is
    // 65535, stored as 0xFFFF, and only a sum that wraps gets back to 32767.
    const std::vector<int16_t> values = {0, 1000, -32768, 32767, -1, 12345};
    for (bool sixteen : {true, false}) {
        SCOPED_TRACE(sixteen);
        // With 8 bits only the high byte of each value survives, hence the mask below: 1000 is
        // 0x03E8 and returns as 0x0300, or 768.
        Loaded song(xmb::load(oneSampleModule(xmb::sample(values, xmb::LOOP_OFF, 0, 0, sixteen))));
        ASSERT_NE(song.song, nullptr);
        const Sample& got = firstSample(song.song);
        for (size_t k = 0; k < values.size(); ++k)
            EXPECT_EQ(got.data[k], sixteen ? values[k] : static_cast<int16_t>(values[k] & 0xFF00));
    }
}

TEST(LoaderSamples, GuardSamplesFollowTheLoopEnd) {
    // With data[k] equal to (k + 1) * 100, a guard value tells which sample it was copied from:
    // 1100 can only be data[10].
    const std::vector<int16_t> values = ramp(30, 100); // 100, 200, ... 3000
    struct Case {
        const char* name;
        uint8_t loop;
        uint32_t start, length;
        int16_t guard;  // data[start + length]
        int16_t before; // data[-1]
    };
    const Case cases[] = {
        {"forward over 10..19 repeats data[10]", xmb::LOOP_FWD, 10, 10, 1100, 0},
        {"ping-pong over 10..19 repeats data[19]", xmb::LOOP_PING, 10, 10, 2000, 0},
        {"no loop ends in zero", xmb::LOOP_OFF, 0, 0, 0, 0},
        {"forward to the very end", xmb::LOOP_FWD, 5, 25, 600, 0},
        // At a loop start of 0 the value before data[0] is what precedes the loop start in
        // playing order.
        {"forward from 0: data[-1] is the loop's last value", xmb::LOOP_FWD, 0, 20, 100, 2000},
        {"ping-pong from 0: data[-1] mirrors data[0]", xmb::LOOP_PING, 0, 20, 2000, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded song(xmb::load(oneSampleModule(xmb::sample(values, c.loop, c.start, c.length))));
        ASSERT_NE(song.song, nullptr);
        const Sample& got = firstSample(song.song);
        // For a loop over 10..19 this is 20, the first index past the loop, where the guard
        // replaces the stored 2100. Without a loop the start is 0 and the loop length is the whole
        // length, so the end is 30.
        uint32_t end = got.loopStart + got.loopLength;
        EXPECT_EQ(got.data[end], c.guard);
        // Index -1 is part of the buffer: one value lies in front of data. In these cases it is
        // nonzero only where the loop starts at 0.
        EXPECT_EQ(got.data[-1], c.before);
        // Begins one past data[length], because a loop that reaches the end of the sample, such as
        // 5 + 25 = 30, puts its guard there.
        for (uint32_t k = got.length + 1; k < got.length + SAMPLE_SLACK; ++k) {
            EXPECT_EQ(got.data[k], 0);
        }
        EXPECT_EQ(xmb::songFaults(song.song), "");
    }
}

TEST(LoaderSamples, AnOddSixteenBitLengthLeavesItsLastByteForTheNextRead) {
    xmb::SampleSpec odd;
    // The first sample takes two deltas, 0x0010 and 0x0020, and leaves the 0x05 in the file.
    odd.rawData = std::vector<uint8_t>{0x10, 0x00, 0x20, 0x00, 0x05}; // 5 bytes: 2 samples
    xmb::SampleSpec next;
    next.sixteenBit = false;
    next.rawData = std::vector<uint8_t>{0x01, 0x01}; // read from the odd byte on
    xmb::InstrumentSpec in;
    in.samples = {odd, next};
    xmb::ModuleSpec m;
    m.instruments = {in};
    Loaded song(xmb::load(m));
    ASSERT_NE(song.song, nullptr);
    const Sample& a = *song->instruments[0].samples[0];
    const Sample& b = *song->instruments[0].samples[1];
    ASSERT_EQ(a.length, 2u);
    EXPECT_EQ(a.data[1], 0x30);
    ASSERT_EQ(b.length, 2u);
    // The second sample's two bytes are the left-over 0x05 and the first 0x01, so its sums are 5
    // and 6, widened to 0x0500 and 0x0600.
    EXPECT_EQ(b.data[0], 0x0500);
    EXPECT_EQ(b.data[1], 0x0600);
}

TEST(LoaderSamples, SamplesOfLengthZeroHaveNoDataAndStaySilent) {
    xmb::SampleSpec empty;
    // The header asks for a forward loop of 10 bytes over no data. The loader has to drop the loop
    // as well, or a loop would remain over a null data pointer.
    empty.loop = xmb::LOOP_FWD;
    empty.rawLoopStart = 0;
    empty.rawLoopLength = 10;
    xmb::InstrumentSpec in;
    in.samples = {empty, xmb::sample({5, 6})};
    xmb::ModuleSpec m;
    m.instruments = {in};
    Loaded song(xmb::load(m));
    ASSERT_NE(song.song, nullptr);
    const Sample& got = *song->instruments[0].samples[0];
    EXPECT_EQ(got.data, nullptr);
    EXPECT_EQ(got.length, 0u);
    EXPECT_EQ(got.loopStart, 0u);
    EXPECT_EQ(got.loopLength, 0u);
    EXPECT_EQ(got.loopMode, LOOP_NONE);
    // The empty sample takes nothing from the file, so the data of the next one begins where it
    // should.
    EXPECT_EQ(song->instruments[0].samples[1]->data[0], 5);
}

// The sample-load callback: what it is told and what the reader makes of what it writes.
struct CallbackRecord {
    // The instrument and sample numbers are positions counted from 0, and the byte count is that
    // of the data as the file stores it, before 8-bit values are widened.
    int32_t byteCount, bits, instrument, sample;
    bool bufferWasZero;
};
// The callback is a plain function without a parameter for the caller's own data, so its records
// go here. A test has to clear the vector before it loads.
std::vector<CallbackRecord> callbackCalls;

int32_t recordingCallback(uint8_t* buffer, int32_t byteCount, int32_t bits, int32_t instrument,
                          int32_t sample) {
    // Looks 16 bytes past byteCount as well, so the buffer has to be at least that much longer
    // than the data. The check and the record come before the writing loop, which would spoil
    // them.
    bool zero = true;
    for (int32_t i = 0; i < byteCount + 16; ++i)
        zero = zero && buffer[i] == 0;
    callbackCalls.push_back({byteCount, bits, instrument, sample, zero});
    // Plain values: 16-bit little-endian 1000, 2000, ...; 8-bit bytes 1, 2, 3, ...
    for (int32_t i = 0; i < byteCount; ++i) {
        // An even i is the low byte and an odd i the high byte of value i / 2 + 1. For the first
        // value, 1000 = 0x03E8, the bytes are 0xE8 and 0x03.
        if (bits == 16)
            buffer[i] = i % 2 == 0 ? static_cast<uint8_t>(((i / 2 + 1) * 1000) & 0xFF)
                                   : static_cast<uint8_t>(((i / 2 + 1) * 1000) >> 8);
        else
            buffer[i] = static_cast<uint8_t>(i + 1);
    }
    return 0;
}

TEST(LoaderSamples, ACallbackSuppliesPlainDataAndTheStoredDataIsSkipped) {
    xmb::InstrumentSpec first;
    // A sample of 4 values in 16 bits, one without data, and one of 3 values in 8 bits looped over
    // 1..2: byte counts of 8, 0 and 3.
    first.samples = {xmb::sample(ramp(4, 7)), xmb::SampleSpec{},
                     xmb::sample(ramp(3, 256), xmb::LOOP_FWD, 1, 2, false)};
    xmb::InstrumentSpec second = xmb::instrument(xmb::sample(ramp(5, 1)));
    second.fadeout = 3;
    xmb::ModuleSpec m;
    m.instruments = {first, second};
    callbackCalls.clear();
    Loaded song(xmb::load(m, recordingCallback));
    ASSERT_NE(song.song, nullptr) << lastLoadError();
    EXPECT_EQ(song->sampleLoadCallback, &recordingCallback);

    ASSERT_EQ(callbackCalls.size(), 3u); // the empty sample is not asked for
    EXPECT_EQ(callbackCalls[0].byteCount, 8);
    EXPECT_EQ(callbackCalls[0].bits, 16);
    EXPECT_EQ(callbackCalls[0].instrument, 0);
    EXPECT_EQ(callbackCalls[0].sample, 0);
    EXPECT_EQ(callbackCalls[1].byteCount, 3);
    EXPECT_EQ(callbackCalls[1].bits, 8);
    EXPECT_EQ(callbackCalls[1].instrument, 0);
    // The empty sample at position 1 gets no call but still counts, so the third sample keeps its
    // number 2.
    EXPECT_EQ(callbackCalls[1].sample, 2);
    EXPECT_EQ(callbackCalls[2].instrument, 1);
    EXPECT_EQ(callbackCalls[2].sample, 0);
    for (const CallbackRecord& r : callbackCalls)
        EXPECT_TRUE(r.bufferWasZero);

    // No delta decoding of what the callback wrote.
    const Sample& a = *song->instruments[0].samples[0];
    // The stored data would give 7 here. Taking the callback's values for deltas would leave
    // data[0] at 1000 but make data[3] 1000 + 2000 + 3000 + 4000 = 10000.
    EXPECT_EQ(a.data[0], 1000);
    EXPECT_EQ(a.data[3], 4000);
    const Sample& c = *song->instruments[0].samples[2];
    // The bytes 1, 2, 3 are widened like stored 8-bit data: 1 * 256 = 0x0100.
    EXPECT_EQ(c.data[0], 0x0100);
    EXPECT_EQ(c.data[2], 0x0300);
    EXPECT_EQ(c.data[3], c.data[1]); // forward guard over 1..2
    // The file position moved past the stored data: the next instrument reads correctly.
    EXPECT_EQ(song->instruments[1].fadeout, 6);
    EXPECT_EQ(song->instruments[1].samples[0]->length, 5u);
}

TEST(LoaderLifecycle, AModuleThatCannotBeOpenedGivesNull) {
    // With no open function in place the load ends before a byte is read, and the message differs
    // from that of a source that opens but holds no module.
    setFileCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(loadSong("m", nullptr), nullptr);
    EXPECT_STREQ(lastLoadError(), "cannot open the module");
}

TEST(LoaderLifecycle, AnEmptySourceIsRefusedAsNotAModule) {
    // Here the open succeeds and the source has no bytes, so the refusal comes from the signature
    // check and not from the opening.
    setMemoryBlock(nullptr, 0);
    setFileCallbacks(memoryOpen, memoryClose, memoryRead, memorySeek, memoryTell);
    EXPECT_EQ(loadSong("m", nullptr), nullptr);
    EXPECT_STREQ(lastLoadError(), "wrong signature");
}

// A file that cannot be opened gives an empty vector, the same as an empty file. The caller takes
// both to mean that the module is not there.
std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

TEST(LoaderRealModules, ModulesFromOtherTrackersLoadWithinTheLimits) {
    struct Case {
        const char* file;
        int channels;
        bool linear;
    };
    const Case cases[] = {
        {"ballz__finalman-quickie.xm", 8, true},
        {"njam__dali.xm", 4, false},
        {"heroes-sound-tracks__endscroll.xm", 14, true},
        {"pekka-kana-2__hiscore.xm", 12, true},
    };
    // The macro has to be a string literal, since it is joined to the "/" at compile time.
    const std::string dir = INVITE_MODULES_DIR "/";
    int found = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = readFile(dir + c.file);
        // An absent module is passed over, so the test runs with whichever of the files are there.
        // The count in found keeps a run without any from passing as a success.
        if (bytes.empty()) continue;
        ++found;
        xmb::installBytes(bytes);
        Loaded song(loadSong(c.file, nullptr));
        ASSERT_NE(song.song, nullptr) << lastLoadError();
        EXPECT_EQ(xmb::songFaults(song.song), "");
        EXPECT_EQ(song->channelCount, c.channels);
        EXPECT_EQ((song->flags & SONG_LINEAR_FREQUENCIES) != 0, c.linear);
        // Samples hold data, and all of it together fits in the file.
        uint64_t sampleBytes = 0;
        int withData = 0;
        for (int i = 0; i < song->instrumentCount; ++i) {
            for (int j = 0; j < song->instruments[i].sampleCount; ++j) {
                const Sample& s = *song->instruments[i].samples[j];
                // Adds up values, not bytes: an 8-bit value took one byte in the file and a 16-bit
                // value two, so the sum cannot exceed the bytes stored. It has to stay below the
                // file size, as the headers take room too.
                sampleBytes += s.length;
                withData += s.data != nullptr;
            }
        }
        EXPECT_GT(withData, 0);
        EXPECT_LT(sampleBytes, bytes.size());
    }
    // Reached with found at 0 only when no file could be read. The test is then reported as
    // skipped, since it has checked nothing.
    if (found == 0) GTEST_SKIP() << "no modules in " << dir;
}

} // namespace
