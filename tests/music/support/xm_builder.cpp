/*
 * Turns a ModuleSpec into XM bytes, hands such bytes to the loader, and checks the Song that comes
 * back. Text rows become cells through cell and pattern; build then writes headers, patterns and
 * sample data in the order the version calls for, and at many fields an optional raw* value wins
 * over the computed one. The bytes given to the loader stay in static buffers that the next call
 * of the same function overwrites. songFaults checks a loaded song in two stages, because its
 * tables can only be walked once the counts and pointers have passed. Bad cell text aborts the
 * process, whereas odd raw values are written as given.
 */
#include "tests/music/support/xm_builder.h"

#include "music/module_source.h"
#include "music/xm_loader.h"
#include "tools/common/xm_file_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace xmb {

namespace {

using xm_file::ByteWriter;

// Does not return, so the parsers below can call it in the middle of an expression path without
// giving back a value.
[[noreturn]] void fail(const std::string& what, const std::string& text) {
    std::fprintf(stderr, "xm_builder: %s in \"%s\"\n", what.c_str(), text.c_str());
    std::abort();
}

int hexDigit(char c, const std::string& text) {
    if (c >= '0' && c <= '9') return c - '0';
    // toupper is undefined for negative values, so a char above 127 has to pass through unsigned
    // char first.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    fail("bad hex digit", text);
}

// Any number and mix of dots and dashes counts, and so does an empty string, since all_of holds
// over no characters.
bool isEmptyField(const std::string& field) {
    return std::all_of(field.begin(), field.end(), [](char c) { return c == '.' || c == '-'; });
}

uint8_t parseHexByte(const std::string& field, const std::string& text) {
    if (field.size() != 2) fail("expected two hex digits", text);
    return static_cast<uint8_t>(hexDigit(field[0], text) * 16 + hexDigit(field[1], text));
}

// Gives the note number a cell stores: 0 for none, 1 for C-0 up to 96 for B-7, or KEY_OFF. The
// special spellings are tested first because "===" and "#NN" also have three characters and would
// otherwise fail as bad letters.
uint8_t parseNote(const std::string& field, const std::string& text) {
    if (isEmptyField(field)) return 0;
    if (field == "===" || field == "off" || field == "OFF") return KEY_OFF;
    // A raw number is not range-checked: "#70" gives 112, which no note name can reach.
    if (field.size() == 3 && field[0] == '#') return parseHexByte(field.substr(1), text);
    if (field.size() != 3) fail("bad note", text);
    // The index of a letter is its semitone above C; the blanks hold the places of the sharps, so
    // 'E' is 4 and 'G' is 7.
    static const char names[] = "C D EF G A B";
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(field[0])));
    int semitone = -1;
    for (int i = 0; i < 12; ++i)
        if (names[i] == letter) semitone = i;
    // A blank would match the places of the sharps in names, so it is refused separately.
    if (semitone < 0 || letter == ' ') fail("bad note letter", text);
    // The sharp is plain addition and may run into the next octave: "B#4" gives 4 * 12 + 12 + 1 =
    // 61, the same as "C-5".
    if (field[1] == '#')
        semitone += 1;
    else if (field[1] != '-')
        fail("bad note accidental", text);
    if (field[2] < '0' || field[2] > '7') fail("bad octave", text);
    // One is added because 0 means no note: "C-4" gives 4 * 12 + 0 + 1 = 49.
    return static_cast<uint8_t>((field[2] - '0') * 12 + semitone + 1);
}

// Reads the first character as a base-36 digit and the other two as the parameter: "F06" gives
// effect 15 with 6, "A0F" effect 10 with 15. The highest effect, 'Z', is 35, which is also the
// limit songFaults accepts. An empty field leaves the cell as it was.
void parseEffect(const std::string& field, const std::string& text, Cell& c) {
    if (isEmptyField(field)) return;
    if (field.size() != 3) fail("bad effect", text);
    char e = static_cast<char>(std::toupper(static_cast<unsigned char>(field[0])));
    if (e >= '0' && e <= '9')
        c.effect = static_cast<uint8_t>(e - '0');
    else if (e >= 'A' && e <= 'Z')
        c.effect = static_cast<uint8_t>(e - 'A' + 10);
    else
        fail("bad effect letter", text);
    c.param = parseHexByte(field.substr(1), text);
}

std::vector<uint8_t> encodeCells(const PatternSpec& p, int channels) {
    ByteWriter w;
    const xm_file::CellForm form =
        p.unpacked ? xm_file::CellForm::PLAIN : xm_file::CellForm::PACKED;
    // The number of cells follows from p.rows, not from rawRows or the length of p.cells: missing
    // cells are written empty and surplus ones are left out. A negative row count gives no cells.
    size_t count = static_cast<size_t>(std::max(p.rows, 0)) * static_cast<size_t>(channels);
    for (size_t i = 0; i < count; ++i) {
        Cell c = i < p.cells.size() ? p.cells[i] : Cell{};
        xm_file::writeCell(w, c.note, c.instrument, c.volumeColumn, c.effect, c.param, form);
    }
    return w.bytes;
}

// The values an 8-bit sample stores: the high byte of each.
std::vector<int16_t> highBytes(const std::vector<int16_t>& values) {
    std::vector<int16_t> bytes;
    bytes.reserve(values.size());
    for (int16_t v : values)
        bytes.push_back(static_cast<int8_t>(static_cast<uint16_t>(v) >> 8));
    return bytes;
}

xm_file::Envelope fileEnvelope(const EnvelopeSpec& e) {
    xm_file::Envelope out;
    for (size_t i = 0; i < e.points.size() && i < xm_file::ENVELOPE_POINTS; ++i)
        out.points[i] = {e.points[i].x, e.points[i].y};
    // A raw count changes only this byte, not the points, so the count can claim more or fewer
    // points than were filled in above.
    out.pointCount =
        e.rawPointCount
            ? *e.rawPointCount
            : static_cast<uint8_t>(std::min<size_t>(e.points.size(), xm_file::ENVELOPE_POINTS));
    out.sustain = e.sustain;
    out.loopStart = e.loopStart;
    out.loopEnd = e.loopEnd;
    out.type = e.type;
    return out;
}

void writeInstrumentHeaders(ByteWriter& w, const InstrumentSpec& in) {
    // A raw count above 0 brings in the sample fields even when there are no samples. A raw count
    // of 0 does not remove them while samples exist.
    const bool hasSamples = !in.samples.empty() || (in.rawSampleCount && *in.rawSampleCount > 0);
    xm_file::InstrumentHeader h;
    h.size = in.rawHeaderSize ? *in.rawHeaderSize
                              : (hasSamples ? xm_file::INSTRUMENT_HEADER_SIZE
                                            : xm_file::SHORT_INSTRUMENT_HEADER_SIZE);
    // size governs the header as written and sizeField is what it claims, so a test can make the
    // two disagree.
    h.sizeField = in.rawHeaderSizeField ? *in.rawHeaderSizeField : h.size;
    h.name = in.name;
    h.sampleCount =
        in.rawSampleCount ? *in.rawSampleCount : static_cast<uint16_t>(in.samples.size());
    h.withSampleFields = hasSamples;
    h.sampleHeaderSize =
        in.rawSampleHeaderSize ? *in.rawSampleHeaderSize : xm_file::SAMPLE_HEADER_SIZE;
    std::copy(std::begin(in.sampleMap), std::end(in.sampleMap), h.sampleMap);
    h.volume = fileEnvelope(in.volume);
    h.panning = fileEnvelope(in.pan);
    h.vibratoType = in.vibratoType;
    h.vibratoSweep = in.vibratoSweep;
    h.vibratoDepth = in.vibratoDepth;
    h.vibratoRate = in.vibratoRate;
    h.fadeout = in.fadeout;
    xm_file::writeInstrumentHeader(w, h);

    // Follows the samples really given, not the count in the header: with rawSampleCount 5 and one
    // sample, one sample header is written.
    for (const SampleSpec& s : in.samples) {
        // The file counts lengths and loops in bytes while the spec counts samples: 100
        // sixteen-bit values with a loop from 10 give length 200 and loop start 20. Raw values and
        // the size of rawData are bytes already and are not scaled.
        const uint32_t width = s.sixteenBit ? 2 : 1;
        const uint32_t length = s.rawData ? static_cast<uint32_t>(s.rawData->size())
                                          : static_cast<uint32_t>(s.values.size()) * width;
        xm_file::SampleHeader sh;
        sh.length = s.rawLength ? *s.rawLength : length;
        sh.loopStart = s.rawLoopStart ? *s.rawLoopStart : s.loopStart * width;
        sh.loopLength = s.rawLoopLength ? *s.rawLoopLength : s.loopLength * width;
        sh.volume = s.volume;
        sh.finetune = s.finetune;
        sh.type =
            s.rawType
                ? *s.rawType
                : static_cast<uint8_t>(s.loop | (s.sixteenBit ? xm_file::SAMPLE_SIXTEEN_BIT : 0));
        sh.panning = s.panning;
        sh.relativeNote = s.relativeNote;
        sh.name = s.name;
        xm_file::writeSampleHeader(w, sh);
    }
}

// Must visit the samples in the same order as writeInstrumentHeaders, since the data carries no
// marks of its own. Raw data goes out untouched, without delta encoding.
void writeSampleData(ByteWriter& w, const InstrumentSpec& in) {
    for (const SampleSpec& s : in.samples) {
        if (s.rawData)
            w.append(*s.rawData);
        else if (s.sixteenBit)
            xm_file::writeSampleDeltas(w, s.values, true);
        else
            xm_file::writeSampleDeltas(w, highBytes(s.values), false);
    }
}

} // namespace

Cell cell(const std::string& text) {
    Cell c{};
    std::istringstream in(text);
    std::string note, instrument, volume, effect, extra;
    in >> note >> instrument >> volume >> effect;
    // With fewer than four fields the stream has already failed and this read fails too, so only a
    // real fifth field aborts.
    if (in >> extra) fail("too many fields", text);
    if (!note.empty()) c.note = parseNote(note, text);
    if (!instrument.empty() && !isEmptyField(instrument))
        c.instrument = parseHexByte(instrument, text);
    if (!volume.empty() && !isEmptyField(volume)) c.volumeColumn = parseHexByte(volume, text);
    if (!effect.empty()) parseEffect(effect, text, c);
    return c;
}

// Cells lie row by row, so channels must be the count the module is built with: with 2 channels,
// row 3, channel 1 is index 7. Growing the cells does not raise p.rows, and encodeCells leaves out
// what lies past it.
void setCell(PatternSpec& p, int channels, int row, int channel, const Cell& c) {
    size_t index =
        static_cast<size_t>(row) * static_cast<size_t>(channels) + static_cast<size_t>(channel);
    if (p.cells.size() <= index) p.cells.resize(index + 1, Cell{});
    p.cells[index] = c;
}

PatternSpec pattern(int channels, std::initializer_list<const char*> rows, int totalRows) {
    PatternSpec p;
    // More lines of text than totalRows lengthen the pattern instead of being cut off.
    p.rows = std::max(totalRows, static_cast<int>(rows.size()));
    p.cells.assign(static_cast<size_t>(p.rows) * static_cast<size_t>(channels), Cell{});
    int row = 0;
    for (const char* line : rows) {
        std::string text(line);
        int channel = 0;
        size_t start = 0;
        while (true) {
            size_t bar = text.find('|', start);
            // substr with npos as its length takes the rest of the line, which covers the last
            // channel. An empty line still passes once and sets one empty cell.
            std::string part = text.substr(start, bar == std::string::npos ? bar : bar - start);
            // Has to come before setCell: an extra channel's index would land on the first cell of
            // the next row.
            if (channel >= channels) fail("more channels than the pattern has", text);
            setCell(p, channels, row, channel, cell(part));
            if (bar == std::string::npos) break;
            start = bar + 1;
            ++channel;
        }
        ++row;
    }
    return p;
}

SampleSpec sample(std::vector<int16_t> values, uint8_t loop, uint32_t loopStart,
                  uint32_t loopLength, bool sixteenBit) {
    SampleSpec s;
    s.values = std::move(values);
    s.loop = loop;
    s.loopStart = loopStart;
    s.loopLength = loopLength;
    s.sixteenBit = sixteenBit;
    return s;
}

InstrumentSpec instrument(SampleSpec s) {
    InstrumentSpec in;
    in.samples.push_back(std::move(s));
    return in;
}

std::vector<uint8_t> build(const ModuleSpec& m) {
    // A copy, so that the default pattern can be added without touching the caller's spec; the
    // pattern count below is taken from it.
    std::vector<PatternSpec> patterns = m.patterns;
    if (patterns.empty()) patterns.push_back(PatternSpec{});

    ByteWriter w;
    xm_file::ModuleHeader h;
    if (m.rawSignature) h.signature = *m.rawSignature;
    h.name = m.name;
    h.tracker = "xm_builder";
    h.version = m.version;
    h.size = m.headerSize;
    h.sizeField = m.rawHeaderSizeField ? *m.rawHeaderSizeField : m.headerSize;
    h.songLength = m.rawSongLength ? *m.rawSongLength : static_cast<uint16_t>(m.orders.size());
    h.restart = m.restart;
    h.channels = m.rawChannels ? *m.rawChannels : static_cast<uint16_t>(m.channels);
    h.patternCount =
        m.rawPatternCount ? *m.rawPatternCount : static_cast<uint16_t>(patterns.size());
    h.instrumentCount =
        m.rawInstrumentCount ? *m.rawInstrumentCount : static_cast<uint16_t>(m.instruments.size());
    h.flags = m.flags;
    h.speed = m.speed;
    h.bpm = m.bpm;
    h.orders = m.orders;
    xm_file::writeModuleHeader(w, h);

    const bool oldLayout = m.version == 0x0102 || m.version == 0x0103;
    if (oldLayout)
        for (const InstrumentSpec& in : m.instruments)
            writeInstrumentHeaders(w, in);
    for (const PatternSpec& p : patterns) {
        // Stays empty for emptyAsZero, so the packed size comes out as 0 by itself.
        std::vector<uint8_t> packed;
        if (p.rawPacked)
            packed = *p.rawPacked;
        else if (!p.emptyAsZero)
            packed = encodeCells(p, m.channels);
        const uint16_t rows = p.rawRows ? *p.rawRows : static_cast<uint16_t>(p.rows);
        const uint16_t packedSize =
            p.rawPackedSize ? *p.rawPackedSize : static_cast<uint16_t>(packed.size());
        // The shared writer serves the usual header. A chosen header length or the one-byte row
        // count of 0x0102 needs the fields written by hand below.
        if (!p.rawHeaderLength && m.version != 0x0102) {
            xm_file::writePattern(w, rows, packedSize, packed);
            continue;
        }
        const size_t start = w.bytes.size();
        // Length 4, packing type 1, rows 1 or 2, packed size 2: 8 or 9 bytes.
        const uint32_t fixed = m.version == 0x0102 ? 8 : 9;
        w.u32(p.rawHeaderLength ? *p.rawHeaderLength : fixed);
        w.u8(0); // packing type
        // Storing one less lets 256 rows fit in a byte, as 255.
        if (m.version == 0x0102)
            w.u8(static_cast<uint8_t>(rows - 1));
        else
            w.u16(rows);
        w.u16(packedSize);
        // Pads the header up to its claimed length: 20 in the 9-byte form adds 11 zeros. A claim
        // below the fixed size, or no claim, adds none.
        while (w.bytes.size() - start < (p.rawHeaderLength ? *p.rawHeaderLength : 0))
            w.u8(0);
        w.append(packed);
    }
    for (const InstrumentSpec& in : m.instruments) {
        // In the newer layout each instrument's headers stand directly before its own sample data;
        // in the older one they have all been written before the patterns.
        if (!oldLayout) writeInstrumentHeaders(w, in);
        writeSampleData(w, in);
    }
    w.append(m.trailing);
    return w.bytes;
}

void installBytes(const std::vector<uint8_t>& bytes) {
    // Static, so the block handed over outlives the caller's vector. The pointer is taken after
    // the assignment, which may move the storage.
    static std::vector<uint8_t> installed;
    installed = bytes;
    setMemoryBlock(installed.data(), static_cast<int32_t>(installed.size()));
    setFileCallbacks(memoryOpen, memoryClose, memoryRead, memorySeek, memoryTell);
}

Song* loadBytes(const std::vector<uint8_t>& bytes) {
    installBytes(bytes);
    return loadSong("m", nullptr);
}

Song* load(const ModuleSpec& m, SampleLoadCallback callback) {
    // A buffer apart from the one in installBytes, kept past the return; the next load overwrites
    // it.
    static std::vector<uint8_t> bytes;
    bytes = build(m);
    return loadSongFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), callback);
}

std::string songFaults(const Song* song) {
    std::ostringstream why;
    auto fault = [&](const std::string& text) {
        // Nothing has been written while the position is 0, so the first fault is kept and later
        // ones are dropped.
        if (why.tellp() == 0) why << text;
    };
    if (!song) return "no song";
    if (song->channelCount < 0 || song->channelCount > MAX_SONG_CHANNELS) fault("channel count");
    if (song->songLength < 1 || song->songLength > MAX_ORDERS) fault("song length");
    if (song->restartPosition < 0 || song->restartPosition >= song->songLength)
        fault("restart position");
    if (song->patternCount < song->usedPatternCount) fault("pattern count");
    if (!song->patterns) fault("no patterns");
    for (int i = 0; i < song->songLength && song->patterns; ++i)
        if (song->orderTable[i] >= song->patternCount) fault("order entry past the patterns");
    if (song->instrumentCount < 0 || song->instrumentCount > MAX_INSTRUMENTS)
        fault("instrument count");
    if (song->instrumentCount > 0 && !song->instruments) fault("no instruments");
    if (song->defaultBpm < 1 || song->defaultBpm > 255) fault("default BPM");
    if (song->defaultSpeed < 0 || song->defaultSpeed > 255) fault("default speed");
    // The loops below index the tables by these counts, so a fault so far has to end the check
    // here.
    if (!why.str().empty()) return why.str();

    for (int p = 0; p < song->patternCount; ++p) {
        const Pattern& pattern = song->patterns[p];
        if (pattern.rows < 1 || pattern.rows > MAX_PATTERN_ROWS || !pattern.data) {
            fault("pattern " + std::to_string(p) + " rows");
            // Without a sound row count and data the cells cannot be walked.
            continue;
        }
        size_t cells = static_cast<size_t>(pattern.rows) * static_cast<size_t>(song->channelCount);
        for (size_t c = 0; c < cells; ++c) {
            const Cell& cell = pattern.data[c];
            if (cell.note > 96 && cell.note != KEY_OFF) fault("cell note");
            if (cell.instrument > MAX_INSTRUMENTS) fault("cell instrument");
            if (cell.effect > 35) fault("cell effect");
        }
    }
    for (int i = 0; i < song->instrumentCount; ++i) {
        const Instrument& in = song->instruments[i];
        std::string name = "instrument " + std::to_string(i) + ": ";
        if (in.sampleCount < 0 || in.sampleCount > INSTRUMENT_SAMPLES) fault(name + "sample count");
        // Pass 0 checks the volume envelope, pass 1 the panning envelope.
        for (int e = 0; e < 2; ++e) {
            uint8_t count = e ? in.panPointCount : in.volumePointCount;
            uint8_t type = e ? in.panType : in.volumeType;
            uint8_t indices[3] = {e ? in.panSustain : in.volumeSustain,
                                  e ? in.panLoopStart : in.volumeLoopStart,
                                  e ? in.panLoopEnd : in.volumeLoopEnd};
            if (count > MAX_ENVELOPE_POINTS) fault(name + "envelope point count");
            if (count < 2 && type != 0) fault(name + "envelope type with fewer than 2 points");
            for (uint8_t index : indices)
                if (count > 0 && index >= count) fault(name + "envelope index past the points");
        }
        if (in.vibratoType > 3) fault(name + "vibrato type");
        for (int j = 0; j < INSTRUMENT_SAMPLES; ++j) {
            const ::Sample* s = in.samples[j];
            if (!s) {
                fault(name + "null sample slot");
                continue;
            }
            // Unused slots must hold the address of the one shared dummySample and not null, so a
            // reader can follow any slot without a test.
            if (j >= in.sampleCount && s != &dummySample) fault(name + "empty slot not dummy");
            if (j < in.sampleCount && s == &dummySample) fault(name + "owned slot is dummy");
            std::string sname = name + "sample " + std::to_string(j) + ": ";
            if (s == &dummySample) continue;
            if (s->bits != 16) fault(sname + "bits");
            if (s->volume > 64) fault(sname + "volume");
            // Data is null exactly when the length is 0; either one without the other is a fault.
            if ((s->length == 0) != (s->data == nullptr)) fault(sname + "data and length");
            // Added in 64 bits, so a huge start plus length cannot wrap round to a small end.
            uint64_t end = static_cast<uint64_t>(s->loopStart) + s->loopLength;
            if (end > s->length) fault(sname + "loop past the end");
            if (s->loopMode != LOOP_NONE && s->loopMode != LOOP_FORWARD &&
                s->loopMode != LOOP_PINGPONG)
                fault(sname + "loop mode");
            // This makes end equal the length, so the guard read below is the value just after the
            // last sample.
            if (s->loopMode == LOOP_NONE && (s->loopStart != 0 || s->loopLength != s->length))
                fault(sname + "non-looping sample is not a loop over the whole sample");
            if (s->loopMode != LOOP_NONE && s->loopLength == 0) fault(sname + "empty loop");
            if (!s->data) continue;
            const int16_t* d = s->data;
            // The value at end repeats what playback meets next. For a loop from 2 of length 4,
            // d[6] must equal d[2] when looping forward and d[5] in ping-pong.
            if (s->loopMode == LOOP_FORWARD && d[end] != d[s->loopStart])
                fault(sname + "forward guard sample");
            if (s->loopMode == LOOP_PINGPONG && d[end] != d[end - 1])
                fault(sname + "ping-pong guard sample");
            if (s->loopMode == LOOP_NONE && d[end] != 0) fault(sname + "end guard sample");
            // Every slack sample and the lead are readable (AddressSanitizer checks the reach).
            volatile int16_t touch = d[-SAMPLE_LEAD];
            // volatile keeps the compiler from dropping the two reads, whose values are not used.
            touch = d[s->length + SAMPLE_SLACK - 1];
            (void)touch;
        }
    }
    return why.str();
}

// Uses the same row-by-row index as setCell and checks no bounds. The reference points into the
// song's own data, so it must not be used after the song is released.
const Cell& cellAt(const Song* song, int pattern, int row, int channel) {
    const Pattern& p = song->patterns[pattern];
    return p.data[static_cast<size_t>(row) * static_cast<size_t>(song->channelCount) +
                  static_cast<size_t>(channel)];
}

} // namespace xmb
