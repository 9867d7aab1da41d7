// Layouts that well-formed files in the wild use besides the common one: pattern headers of
// other lengths, packed data shorter or longer than its cells, the older 1.02 and 1.03
// formats, patterns and instruments beyond the tracker's limits; and the count of what a
// file cut short lacks. In each case the reader must stay in step with the file, so that the
// patterns and instruments after the odd one load as written.
#include "music/module_source.h"
#include "music/offline_render.h"
#include "music/xm_loader.h"
#include "tests/music/support/xm_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using xmb::loadBytes;
using xmb::Loaded;

constexpr uint8_t C4 = 49, E4 = 53, G4 = 56;

// Two channels, two patterns and two instruments after the pattern under test, so a reader
// out of step shows in the notes of the next pattern and in the sample data.
xmb::ModuleSpec surrounded(const xmb::PatternSpec& odd) {
    xmb::ModuleSpec m;
    m.channels = 2;
    m.orders = {0, 1};
    m.patterns = {odd, xmb::pattern(2, {"E-4 02 .. ... | G-4 01 .. F03"}, 3)};
    m.instruments = {xmb::instrument(xmb::sample({100, 200, 300})),
                     xmb::instrument(xmb::sample({-5 * 256, -6 * 256, -7 * 256, -8 * 256},
                                                 xmb::LOOP_OFF, 0, 0, false))};
    return m;
}

// What every case shares: the pattern after the odd one and both instruments as written.
void expectInStep(const Song* song) {
    EXPECT_EQ(song->patterns[1].rows, 3);
    EXPECT_EQ(xmb::cellAt(song, 1, 0, 0).note, E4);
    EXPECT_EQ(xmb::cellAt(song, 1, 0, 0).instrument, 2);
    EXPECT_EQ(xmb::cellAt(song, 1, 0, 1).note, G4);
    EXPECT_EQ(xmb::cellAt(song, 1, 0, 1).effect, 0xF);
    EXPECT_EQ(xmb::cellAt(song, 1, 0, 1).param, 3);
    ASSERT_GE(song->instrumentCount, 2);
    ASSERT_EQ(song->instruments[0].sampleCount, 1);
    EXPECT_EQ(song->instruments[0].samples[0]->length, 3u);
    EXPECT_EQ(song->instruments[0].samples[0]->data[2], 300);
    ASSERT_EQ(song->instruments[1].sampleCount, 1);
    EXPECT_EQ(song->instruments[1].samples[0]->length, 4u);
    EXPECT_EQ(song->instruments[1].samples[0]->data[3], -8 * 256);
    EXPECT_EQ(xmb::songFaults(song), "");
    EXPECT_FALSE(lastLoadReport().truncated());
}

// The cells C-4 01 | ... and ... | E-4 .. .. A05 packed, as bytes.
const std::vector<uint8_t> TWO_ROWS = {0x83, C4, 0x01, 0x80, 0x80, 0x99, E4, 0x0A, 0x05};

TEST(LoaderLayout, PatternHeaderLengthAndPackedSizeAreHonoured) {
    struct Case {
        const char* name;
        std::optional<uint32_t> headerLength;
        std::vector<uint8_t> packed; // the pattern's packed data, all of it
        int rows;
        // Expected of row 0 channel 0 and row 1 channel 1.
        uint8_t firstNote, firstInstrument, lastNote, lastEffect;
    };
    const std::vector<uint8_t> firstRow(TWO_ROWS.begin(), TWO_ROWS.begin() + 5);
    const std::vector<uint8_t> cutCell(TWO_ROWS.begin(), TWO_ROWS.begin() + 2);
    std::vector<uint8_t> withJunk = TWO_ROWS;
    withJunk.insert(withJunk.end(), {0x81, 0x60, 0x9F, 1, 2, 3, 4, 5}); // a cell too many and junk
    const Case cases[] = {
        {"the usual 9-byte header", 9, TWO_ROWS, 2, C4, 1, E4, 0xA},
        {"a header of 20 bytes", 20, TWO_ROWS, 2, C4, 1, E4, 0xA},
        {"a header of 272 bytes, as the tracker loads", 272, TWO_ROWS, 2, C4, 1, E4, 0xA},
        {"a header length of 5 still has 9 bytes of fields", 5, TWO_ROWS, 2, C4, 1, E4, 0xA},
        {"a header length of 0 likewise", 0, TWO_ROWS, 2, C4, 1, E4, 0xA},
        {"data ending after the first row: the second is empty", {}, firstRow, 2, C4, 1, 0, 0},
        {"data ending inside a cell keeps the fields before", {}, cutCell, 2, C4, 0, 0, 0},
        {"data for fewer rows than the pattern has", {}, TWO_ROWS, 5, C4, 1, E4, 0xA},
        {"data beyond the last cell is skipped", {}, withJunk, 2, C4, 1, E4, 0xA},
        {"both at once: a long header and long data", 40, withJunk, 2, C4, 1, E4, 0xA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xmb::PatternSpec odd;
        odd.rows = c.rows;
        odd.rawPacked = c.packed;
        odd.rawHeaderLength = c.headerLength;
        Loaded song(xmb::load(surrounded(odd)));
        ASSERT_NE(song.song, nullptr) << lastLoadError();
        ASSERT_EQ(song->patterns[0].rows, c.rows);
        EXPECT_EQ(xmb::cellAt(song.song, 0, 0, 0).note, c.firstNote);
        EXPECT_EQ(xmb::cellAt(song.song, 0, 0, 0).instrument, c.firstInstrument);
        EXPECT_EQ(xmb::cellAt(song.song, 0, 1, 1).note, c.lastNote);
        EXPECT_EQ(xmb::cellAt(song.song, 0, 1, 1).effect, c.lastEffect);
        for (int row = 2; row < c.rows; ++row)
            EXPECT_EQ(xmb::cellAt(song.song, 0, row, 0).note, 0) << row;
        expectInStep(song.song);
    }
}

// A module in each format version loads to the same song: 1.02 and 1.03 store instruments
// and sample headers before the patterns and the sample data after them.
TEST(LoaderLayout, OlderFormatVersionsLoadAsTheCurrentOne) {
    xmb::ModuleSpec base =
        surrounded(xmb::pattern(2, {"C-4 01 .. ... | ...", "... | E-4 .. .. A05"}, 2));
    xmb::InstrumentSpec two;
    two.samples = {xmb::sample({1, 2, 3, 4}, xmb::LOOP_FWD, 1, 2),
                   xmb::sample({9 * 256, 8 * 256, 7 * 256}, xmb::LOOP_OFF, 0, 0, false)};
    two.sampleMap[40] = 1;
    base.instruments.push_back(two);
    base.patterns.push_back(xmb::pattern(2, {}, 256));
    xmb::setCell(base.patterns[2], 2, 255, 1, xmb::cell("B-7 03 40 E61"));
    for (uint16_t version : {0x0104, 0x0103, 0x0102}) {
        SCOPED_TRACE(version);
        xmb::ModuleSpec m = base;
        m.version = version;
        Loaded song(xmb::load(m));
        ASSERT_NE(song.song, nullptr) << lastLoadError();
        EXPECT_EQ(lastLoadReport().version, version);
        EXPECT_EQ(xmb::cellAt(song.song, 0, 0, 0).note, C4);
        EXPECT_EQ(xmb::cellAt(song.song, 0, 1, 1).effect, 0xA);
        ASSERT_EQ(song->patterns[2].rows, 256);
        EXPECT_EQ(xmb::cellAt(song.song, 2, 255, 1).note, 96);
        EXPECT_EQ(xmb::cellAt(song.song, 2, 255, 1).instrument, 3);
        ASSERT_EQ(song->instrumentCount, 3);
        const Instrument& third = song->instruments[2];
        ASSERT_EQ(third.sampleCount, 2);
        EXPECT_EQ(third.sampleMap[40], 1);
        EXPECT_EQ(third.samples[0]->loopMode, LOOP_FORWARD);
        EXPECT_EQ(third.samples[0]->data[2], 3);
        EXPECT_EQ(third.samples[1]->data[2], 7 * 256);
        expectInStep(song.song);
    }
}

// The tracker plays 256 rows of a pattern and 16 samples of an instrument: of longer
// patterns and larger instruments the rest is left out, and what follows loads as written.
TEST(LoaderLayout, PatternsAndInstrumentsBeyondTheTrackersLimitsKeepTheirFirstPart) {
    {
        SCOPED_TRACE("a pattern of 300 rows");
        xmb::PatternSpec odd = xmb::pattern(2, {"C-4 01"}, 300);
        xmb::setCell(odd, 2, 255, 1, xmb::cell("E-4 02"));
        xmb::setCell(odd, 2, 256, 0, xmb::cell("G-4 01"));
        xmb::setCell(odd, 2, 299, 1, xmb::cell("G-4 01"));
        Loaded song(xmb::load(surrounded(odd)));
        ASSERT_NE(song.song, nullptr) << lastLoadError();
        ASSERT_EQ(song->patterns[0].rows, MAX_PATTERN_ROWS);
        EXPECT_EQ(xmb::cellAt(song.song, 0, 0, 0).note, C4);
        EXPECT_EQ(xmb::cellAt(song.song, 0, 255, 1).note, E4);
        EXPECT_EQ(lastLoadReport().patternsOverRows, 1);
        EXPECT_EQ(lastLoadReport().mostRows, 300);
        expectInStep(song.song);
    }
    for (int count : {16, 17, 40}) {
        SCOPED_TRACE(std::to_string(count) + " samples in the first instrument");
        xmb::ModuleSpec m = surrounded(xmb::pattern(2, {"C-4 01"}, 1));
        xmb::InstrumentSpec big;
        for (int j = 0; j < count; ++j)
            big.samples.push_back(xmb::sample({static_cast<int16_t>((j + 1) * 256), 0, 0},
                                              xmb::LOOP_OFF, 0, 0, j % 2 == 0));
        m.instruments.insert(m.instruments.begin(), big);
        Loaded song(xmb::load(m));
        ASSERT_NE(song.song, nullptr) << lastLoadError();
        ASSERT_EQ(song->instrumentCount, 3);
        const Instrument& first = song->instruments[0];
        ASSERT_EQ(first.sampleCount, INSTRUMENT_SAMPLES);
        EXPECT_EQ(first.samples[15]->data[0], 16 * 256);
        EXPECT_EQ(lastLoadReport().instrumentsOverSamples, count > 16 ? 1 : 0);
        EXPECT_EQ(lastLoadReport().samplesSkipped, count - 16);
        // The two instruments after it, as surrounded() wrote them.
        EXPECT_EQ(song->instruments[1].samples[0]->data[2], 300);
        EXPECT_EQ(song->instruments[2].samples[0]->data[3], -8 * 256);
        EXPECT_EQ(xmb::songFaults(song.song), "");
        EXPECT_FALSE(lastLoadReport().truncated());
    }
}

// A module of 130 instruments, each with a sample of its own, played by the first and the
// 128th: cells name 128 instruments, and the two past them must not throw the reading of the
// rest out of step.
xmb::ModuleSpec manyInstruments(uint16_t version) {
    xmb::ModuleSpec m;
    m.version = version;
    m.channels = 2;
    m.orders = {0, 1};
    m.patterns = {xmb::pattern(2, {"C-4 01 .. ... | E-4 80"}, 4),
                  xmb::pattern(2, {"E-4 80 .. ... | G-4 01 .. F03"}, 3)};
    for (int i = 0; i < 130; ++i) {
        xmb::InstrumentSpec in = xmb::instrument(xmb::sample(
            {static_cast<int16_t>(100 * (i + 1)), 0, static_cast<int16_t>(-100 * (i + 1)), 0},
            xmb::LOOP_FWD, 0, 4));
        for (uint8_t& slot : in.sampleMap)
            slot = 0;
        m.instruments.push_back(in);
    }
    return m;
}

std::vector<int16_t> render(Song* song) {
    std::vector<int16_t> pcm;
    renderSong(song, 44100, 44100 / 2, false,
               [&](const int16_t* p, int32_t n) { pcm.insert(pcm.end(), p, p + 2 * size_t(n)); });
    return pcm;
}

TEST(LoaderLayout, InstrumentsPastThe128thAreReadPastInTheOlderLayout) {
    std::vector<int16_t> current;
    for (uint16_t version : {0x0104, 0x0103, 0x0102}) {
        SCOPED_TRACE(version);
        Loaded song(xmb::load(manyInstruments(version)));
        ASSERT_NE(song.song, nullptr) << lastLoadError();
        const LoadReport& r = lastLoadReport();
        EXPECT_EQ(r.instrumentCount, 130);
        EXPECT_EQ(r.patternsOverRows, 0);
        EXPECT_FALSE(r.truncated());
        EXPECT_FALSE(r.damaged());
        ASSERT_EQ(song->instrumentCount, MAX_INSTRUMENTS);
        ASSERT_EQ(song->patterns[0].rows, 4);
        ASSERT_EQ(song->patterns[1].rows, 3);
        EXPECT_EQ(xmb::cellAt(song.song, 0, 0, 1).note, E4);
        EXPECT_EQ(xmb::cellAt(song.song, 0, 0, 1).instrument, 128);
        EXPECT_EQ(xmb::cellAt(song.song, 1, 0, 1).effect, 0xF);
        ASSERT_EQ(song->instruments[127].sampleCount, 1);
        EXPECT_EQ(song->instruments[127].samples[0]->data[0], 128 * 100);
        EXPECT_EQ(xmb::songFaults(song.song), "");
        const std::vector<int16_t> pcm = render(song.song);
        if (version == 0x0104) {
            current = pcm;
            EXPECT_NE(std::count(pcm.begin(), pcm.end(), 0), std::ptrdiff_t(pcm.size()));
        } else
            EXPECT_TRUE(pcm == current) << "the render differs from that of format 1.04";
    }
    // A byte cut from the data of the last instrument counts, though it is not kept.
    const std::vector<uint8_t> whole = xmb::build(manyInstruments(0x0103));
    Loaded cut(loadBytes(std::vector<uint8_t>(whole.begin(), whole.end() - 1)));
    ASSERT_NE(cut.song, nullptr) << lastLoadError();
    EXPECT_EQ(lastLoadReport().bytesMissing, 1);
}

// A size field that claims more than the rest of the file holds, far more than a cut could
// explain, is named; the reading stops there, keeping what came before, and counts no
// missing bytes for it.
TEST(LoaderLayout, ADamagedSizeFieldIsNamedAndTheReadingStopsThere) {
    const size_t firstPattern = 60 + xm_file::MODULE_HEADER_SIZE;
    struct Case {
        const char* name;
        std::function<void(xmb::ModuleSpec&)> change;
        std::function<void(std::vector<uint8_t>&)> patch;
        DamagedField field;
        int pattern, instrument, sample;
        int64_t value;
    };
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    const Case cases[] = {
        {"65,535 samples in the second instrument",
         [](xmb::ModuleSpec& m) { m.instruments[1].rawSampleCount = 65535; }, nullptr,
         DamagedField::SAMPLE_COUNT, 0, 2, 0, 65535},
        {"an instrument header of 4 GiB",
         [](xmb::ModuleSpec& m) { m.instruments[1].rawHeaderSizeField = 0xFFFFFF96u; }, nullptr,
         DamagedField::INSTRUMENT_HEADER_SIZE, 0, 2, 0, 0xFFFFFF96u},
        {"a sample of 4 GiB",
         [](xmb::ModuleSpec& m) { m.instruments[1].samples[0].rawLength = 0xFFFFFFF0u; }, nullptr,
         DamagedField::SAMPLE_LENGTH, 0, 2, 1, 0xFFFFFFF0u},
        {"a pattern header of 2 GiB", nullptr,
         [&](std::vector<uint8_t>& b) {
             const size_t second =
                 firstPattern + 9 + (b[firstPattern + 7] | b[firstPattern + 8] << 8);
             put32(b, second, 0x80000A21u);
         },
         DamagedField::PATTERN_HEADER_LENGTH, 1, 0, 0, 0x80000A21u},
        {"a pattern's packed cells of 65,535 bytes in 3 rows of 2 channels", nullptr,
         [&](std::vector<uint8_t>& b) {
             const size_t second =
                 firstPattern + 9 + (b[firstPattern + 7] | b[firstPattern + 8] << 8);
             b[second + 7] = b[second + 8] = 0xFF;
         },
         DamagedField::PATTERN_PACKED_SIZE, 1, 0, 0, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xmb::ModuleSpec m = surrounded(xmb::pattern(2, {"C-4 01 .. ... | E-4 02"}, 2));
        if (c.change) c.change(m);
        std::vector<uint8_t> bytes = xmb::build(m);
        if (c.patch) c.patch(bytes);
        Loaded song(loadBytes(bytes));
        ASSERT_NE(song.song, nullptr) << lastLoadError();
        const LoadReport& r = lastLoadReport();
        EXPECT_EQ(r.damagedField, c.field);
        EXPECT_EQ(r.damagedValue, c.value);
        const bool inPattern = c.field == DamagedField::PATTERN_HEADER_LENGTH ||
                               c.field == DamagedField::PATTERN_PACKED_SIZE;
        if (inPattern) {
            EXPECT_EQ(r.damagedPattern, c.pattern);
        } else {
            EXPECT_EQ(r.damagedInstrument, c.instrument);
        }
        if (c.field == DamagedField::SAMPLE_LENGTH) {
            EXPECT_EQ(r.damagedSample, c.sample);
        }
        EXPECT_FALSE(r.truncated()) << r.bytesMissing << " bytes missing";
        EXPECT_EQ(r.patternsShort + r.instrumentsShort + r.samplesShort, 0);
        // What comes before the damaged field, as written.
        EXPECT_EQ(xmb::cellAt(song.song, 0, 0, 0).note, C4);
        EXPECT_EQ(xmb::cellAt(song.song, 0, 0, 1).note, E4);
        if (c.field != DamagedField::PATTERN_HEADER_LENGTH) {
            EXPECT_EQ(xmb::cellAt(song.song, 1, 0, 0).note, E4);
        }
        if (!inPattern) {
            EXPECT_EQ(song->instruments[0].samples[0]->data[2], 300);
        }
        EXPECT_EQ(xmb::songFaults(song.song), "");
    }
    {
        SCOPED_TRACE("65,535 instruments in format 1.03, 128 of them stored");
        xmb::ModuleSpec m;
        m.version = 0x0103;
        m.patterns = {xmb::pattern(1, {"C-4 01"}, 2)};
        m.instruments.resize(MAX_INSTRUMENTS);
        m.rawInstrumentCount = 65535;
        Loaded song(xmb::load(m));
        ASSERT_NE(song.song, nullptr) << lastLoadError();
        const LoadReport& r = lastLoadReport();
        EXPECT_EQ(r.damagedField, DamagedField::INSTRUMENT_COUNT);
        EXPECT_EQ(r.damagedValue, 65535);
        EXPECT_FALSE(r.truncated()) << r.bytesMissing << " bytes missing";
        EXPECT_EQ(xmb::songFaults(song.song), "");
    }
}

// A file cut short: the count of missing bytes is what the cut took, wherever the headers
// before the cut still say how long the rest is.
TEST(LoaderLayout, ACutFileCountsTheBytesItLacks) {
    struct Case {
        const char* name;
        xmb::ModuleSpec module;
        size_t cut;
    };
    xmb::ModuleSpec eightBit = surrounded(xmb::pattern(2, {"C-4 01"}, 2));
    xmb::ModuleSpec sixteenBit = eightBit;
    sixteenBit.instruments.pop_back(); // the 16-bit sample of the first instrument ends the file
    xmb::ModuleSpec emptyLast = eightBit;
    emptyLast.instruments.push_back(xmb::InstrumentSpec{}); // a 29-byte header ends the file
    xmb::ModuleSpec patternLast = eightBit;
    patternLast.instruments.clear(); // the packed data of the second pattern ends the file
    xmb::ModuleSpec older = eightBit;
    older.version = 0x0103; // sample data after the patterns
    const Case cases[] = {
        {"8-bit data, one byte", eightBit, 1},
        {"8-bit data, three bytes", eightBit, 3},
        {"16-bit data, one byte", sixteenBit, 1},
        {"16-bit data, five bytes", sixteenBit, 5},
        {"an instrument without samples, one byte", emptyLast, 1},
        {"an instrument without samples, all 29", emptyLast, 29},
        {"packed cells, one byte", patternLast, 1},
        {"packed cells, all but the pattern header", patternLast, 6},
        {"format 1.03, one byte of the last sample", older, 1},
        {"a whole 16-bit sample and the last byte of its header", sixteenBit, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> whole = xmb::build(c.module);
        {
            Loaded song(loadBytes(whole));
            ASSERT_NE(song.song, nullptr);
            ASSERT_FALSE(lastLoadReport().truncated());
        }
        Loaded song(loadBytes(std::vector<uint8_t>(whole.begin(), whole.end() - long(c.cut))));
        ASSERT_NE(song.song, nullptr) << lastLoadError();
        EXPECT_TRUE(lastLoadReport().truncated());
        EXPECT_EQ(lastLoadReport().bytesMissing, static_cast<int64_t>(c.cut));
        EXPECT_EQ(xmb::songFaults(song.song), "");
    }
}

// Where a cut takes headers away, the count is what the headers left say at least: never 0,
// and never more than the cut.
TEST(LoaderLayout, ACutThroughHeadersCountsNoMoreThanIsMissing) {
    xmb::ModuleSpec m = surrounded(xmb::pattern(2, {"C-4 01"}, 2));
    m.instruments.push_back(xmb::instrument(xmb::sample({1, 2, 3, 4, 5, 6})));
    const std::vector<uint8_t> whole = xmb::build(m);
    for (size_t keep = 337; keep < whole.size(); ++keep) {
        SCOPED_TRACE(keep);
        Loaded song(loadBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + long(keep))));
        ASSERT_NE(song.song, nullptr) << lastLoadError();
        const LoadReport& r = lastLoadReport();
        ASSERT_TRUE(r.truncated());
        EXPECT_GE(r.bytesMissing, 1);
        EXPECT_LE(r.bytesMissing, static_cast<int64_t>(whole.size() - keep));
        EXPECT_GT(r.patternsShort + r.instrumentsShort + r.samplesShort, 0);
    }
}

} // namespace
