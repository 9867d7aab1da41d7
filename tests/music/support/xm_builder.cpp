#include "tests/music/support/xm_builder.h"

#include "music/module_source.h"
#include "music/xm_loader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace xmb {

namespace {

struct Writer {
    std::vector<uint8_t> bytes;
    void u8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void text(const std::string& s, size_t size) {
        for (size_t i = 0; i < size; ++i)
            u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    void append(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
};

[[noreturn]] void fail(const std::string& what, const std::string& text) {
    std::fprintf(stderr, "xm_builder: %s in \"%s\"\n", what.c_str(), text.c_str());
    std::abort();
}

int hexDigit(char c, const std::string& text) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    fail("bad hex digit", text);
}

bool isEmptyField(const std::string& field) {
    return std::all_of(field.begin(), field.end(), [](char c) { return c == '.' || c == '-'; });
}

uint8_t parseHexByte(const std::string& field, const std::string& text) {
    if (field.size() != 2) fail("expected two hex digits", text);
    return static_cast<uint8_t>(hexDigit(field[0], text) * 16 + hexDigit(field[1], text));
}

uint8_t parseNote(const std::string& field, const std::string& text) {
    if (isEmptyField(field)) return 0;
    if (field == "===" || field == "off" || field == "OFF") return KEY_OFF;
    if (field.size() == 3 && field[0] == '#') return parseHexByte(field.substr(1), text);
    if (field.size() != 3) fail("bad note", text);
    static const char names[] = "C D EF G A B";
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(field[0])));
    int semitone = -1;
    for (int i = 0; i < 12; ++i)
        if (names[i] == letter) semitone = i;
    if (semitone < 0 || letter == ' ') fail("bad note letter", text);
    if (field[1] == '#')
        semitone += 1;
    else if (field[1] != '-')
        fail("bad note accidental", text);
    if (field[2] < '0' || field[2] > '7') fail("bad octave", text);
    return static_cast<uint8_t>((field[2] - '0') * 12 + semitone + 1);
}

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
    Writer w;
    size_t count = static_cast<size_t>(std::max(p.rows, 0)) * static_cast<size_t>(channels);
    for (size_t i = 0; i < count; ++i) {
        Cell c = i < p.cells.size() ? p.cells[i] : Cell{};
        if (p.unpacked && c.note < 0x80) {
            w.u8(c.note);
            w.u8(c.instrument);
            w.u8(c.volumeColumn);
            w.u8(c.effect);
            w.u8(c.param);
            continue;
        }
        unsigned mask = (c.note ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volumeColumn ? 4 : 0) |
                        (c.effect ? 8 : 0) | (c.param ? 16 : 0);
        w.u8(0x80 | mask);
        if (c.note) w.u8(c.note);
        if (c.instrument) w.u8(c.instrument);
        if (c.volumeColumn) w.u8(c.volumeColumn);
        if (c.effect) w.u8(c.effect);
        if (c.param) w.u8(c.param);
    }
    return w.bytes;
}

std::vector<uint8_t> encodeSampleData(const SampleSpec& s) {
    if (s.rawData) return *s.rawData;
    Writer w;
    if (s.sixteenBit) {
        int16_t previous = 0;
        for (int16_t v : s.values) {
            w.u16(
                static_cast<uint16_t>(static_cast<uint16_t>(v) - static_cast<uint16_t>(previous)));
            previous = v;
        }
    } else {
        uint8_t previous = 0;
        for (int16_t v : s.values) {
            auto byte = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
            w.u8(static_cast<uint8_t>(byte - previous));
            previous = byte;
        }
    }
    return w.bytes;
}

void writeEnvelopePoints(Writer& w, const EnvelopeSpec& e) {
    for (size_t i = 0; i < 12; ++i) {
        EnvelopePoint p = i < e.points.size() ? e.points[i] : EnvelopePoint{0, 0};
        w.u16(p.x);
        w.u16(p.y);
    }
}

uint8_t pointCount(const EnvelopeSpec& e) {
    if (e.rawPointCount) return *e.rawPointCount;
    return static_cast<uint8_t>(std::min<size_t>(e.points.size(), 12));
}

std::vector<uint8_t> encodeInstrument(const InstrumentSpec& in) {
    bool hasSamples = !in.samples.empty() || (in.rawSampleCount && *in.rawSampleCount > 0);
    uint32_t headerSize = in.rawHeaderSize ? *in.rawHeaderSize : (hasSamples ? 263u : 29u);
    Writer h;
    h.u32(in.rawHeaderSizeField ? *in.rawHeaderSizeField : headerSize);
    h.text(in.name, 22);
    h.u8(0);
    h.u16(in.rawSampleCount ? *in.rawSampleCount : static_cast<unsigned>(in.samples.size()));
    if (hasSamples) {
        h.u32(in.rawSampleHeaderSize ? *in.rawSampleHeaderSize : 40);
        for (uint8_t slot : in.sampleMap)
            h.u8(slot);
        writeEnvelopePoints(h, in.volume);
        writeEnvelopePoints(h, in.pan);
        h.u8(pointCount(in.volume));
        h.u8(pointCount(in.pan));
        h.u8(in.volume.sustain);
        h.u8(in.volume.loopStart);
        h.u8(in.volume.loopEnd);
        h.u8(in.pan.sustain);
        h.u8(in.pan.loopStart);
        h.u8(in.pan.loopEnd);
        h.u8(in.volume.type);
        h.u8(in.pan.type);
        h.u8(in.vibratoType);
        h.u8(in.vibratoSweep);
        h.u8(in.vibratoDepth);
        h.u8(in.vibratoRate);
        h.u16(in.fadeout);
    }
    // The header occupies exactly its declared size: shorter cuts the fields, longer pads.
    h.bytes.resize(headerSize, 0);

    Writer w;
    w.append(h.bytes);
    for (const SampleSpec& s : in.samples) {
        uint32_t width = s.sixteenBit ? 2 : 1;
        uint32_t length = static_cast<uint32_t>(s.values.size()) * width;
        if (s.rawData) length = static_cast<uint32_t>(s.rawData->size());
        w.u32(s.rawLength ? *s.rawLength : length);
        w.u32(s.rawLoopStart ? *s.rawLoopStart : s.loopStart * width);
        w.u32(s.rawLoopLength ? *s.rawLoopLength : s.loopLength * width);
        w.u8(s.volume);
        w.u8(static_cast<uint8_t>(s.finetune));
        w.u8(s.rawType ? *s.rawType : static_cast<unsigned>(s.loop | (s.sixteenBit ? 0x10 : 0)));
        w.u8(s.panning);
        w.u8(static_cast<uint8_t>(s.relativeNote));
        w.u8(0);
        w.text(s.name, 22);
    }
    for (const SampleSpec& s : in.samples)
        w.append(encodeSampleData(s));
    return w.bytes;
}

} // namespace

Cell cell(const std::string& text) {
    Cell c{};
    std::istringstream in(text);
    std::string note, instrument, volume, effect, extra;
    in >> note >> instrument >> volume >> effect;
    if (in >> extra) fail("too many fields", text);
    if (!note.empty()) c.note = parseNote(note, text);
    if (!instrument.empty() && !isEmptyField(instrument))
        c.instrument = parseHexByte(instrument, text);
    if (!volume.empty() && !isEmptyField(volume)) c.volumeColumn = parseHexByte(volume, text);
    if (!effect.empty()) parseEffect(effect, text, c);
    return c;
}

void setCell(PatternSpec& p, int channels, int row, int channel, const Cell& c) {
    size_t index =
        static_cast<size_t>(row) * static_cast<size_t>(channels) + static_cast<size_t>(channel);
    if (p.cells.size() <= index) p.cells.resize(index + 1, Cell{});
    p.cells[index] = c;
}

PatternSpec pattern(int channels, std::initializer_list<const char*> rows, int totalRows) {
    PatternSpec p;
    p.rows = std::max(totalRows, static_cast<int>(rows.size()));
    p.cells.assign(static_cast<size_t>(p.rows) * static_cast<size_t>(channels), Cell{});
    int row = 0;
    for (const char* line : rows) {
        std::string text(line);
        int channel = 0;
        size_t start = 0;
        while (true) {
            size_t bar = text.find('|', start);
            std::string part = text.substr(start, bar == std::string::npos ? bar : bar - start);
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
    std::vector<PatternSpec> patterns = m.patterns;
    if (patterns.empty()) patterns.push_back(PatternSpec{});

    Writer w;
    std::string signature = m.rawSignature ? *m.rawSignature : "Extended Module: ";
    w.text(signature, 17);
    w.text(m.name, 20);
    w.u8(0x1A);
    w.text("xm_builder", 20);
    w.u16(0x0104);
    Writer header;
    header.u32(m.rawHeaderSizeField ? *m.rawHeaderSizeField : m.headerSize);
    header.u16(m.rawSongLength ? *m.rawSongLength : static_cast<unsigned>(m.orders.size()));
    header.u16(m.restart);
    header.u16(m.rawChannels ? *m.rawChannels : static_cast<unsigned>(m.channels));
    header.u16(m.rawPatternCount ? *m.rawPatternCount : static_cast<unsigned>(patterns.size()));
    header.u16(m.rawInstrumentCount ? *m.rawInstrumentCount
                                    : static_cast<unsigned>(m.instruments.size()));
    header.u16(m.flags);
    header.u16(m.speed);
    header.u16(m.bpm);
    for (size_t i = 0; i < 256; ++i)
        header.u8(i < m.orders.size() ? m.orders[i] : 0);
    // The header occupies exactly its declared size, counted from offset 60.
    header.bytes.resize(m.headerSize, 0);
    w.append(header.bytes);

    for (const PatternSpec& p : patterns) {
        std::vector<uint8_t> packed;
        if (p.rawPacked)
            packed = *p.rawPacked;
        else if (!p.emptyAsZero)
            packed = encodeCells(p, m.channels);
        w.u32(9);
        w.u8(0);
        w.u16(p.rawRows ? *p.rawRows : static_cast<unsigned>(p.rows));
        w.u16(p.rawPackedSize ? *p.rawPackedSize : static_cast<unsigned>(packed.size()));
        w.append(packed);
    }
    for (const InstrumentSpec& in : m.instruments)
        w.append(encodeInstrument(in));
    w.append(m.trailing);
    return w.bytes;
}

void installBytes(const std::vector<uint8_t>& bytes) {
    static std::vector<uint8_t> installed;
    installed = bytes;
    setMemoryBlock(installed.data(), static_cast<int32_t>(installed.size()));
    setFileCallbacks(memoryOpen, memoryClose, memoryRead, memorySeek, memoryTell);
}

Song* load(const ModuleSpec& m, SampleLoadCallback callback) {
    static std::vector<uint8_t> bytes;
    bytes = build(m);
    return loadSongFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), callback);
}

std::string songFaults(const Song* song) {
    std::ostringstream why;
    auto fault = [&](const std::string& text) {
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
    if (!why.str().empty()) return why.str();

    for (int p = 0; p < song->patternCount; ++p) {
        const Pattern& pattern = song->patterns[p];
        if (pattern.rows < 1 || pattern.rows > MAX_PATTERN_ROWS || !pattern.data) {
            fault("pattern " + std::to_string(p) + " rows");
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
            if (j >= in.sampleCount && s != &dummySample) fault(name + "empty slot not dummy");
            if (j < in.sampleCount && s == &dummySample) fault(name + "owned slot is dummy");
            std::string sname = name + "sample " + std::to_string(j) + ": ";
            if (s == &dummySample) continue;
            if (s->bits != 16) fault(sname + "bits");
            if (s->volume > 64) fault(sname + "volume");
            if ((s->length == 0) != (s->data == nullptr)) fault(sname + "data and length");
            uint64_t end = static_cast<uint64_t>(s->loopStart) + s->loopLength;
            if (end > s->length) fault(sname + "loop past the end");
            if (s->loopMode != LOOP_NONE && s->loopMode != LOOP_FORWARD &&
                s->loopMode != LOOP_PINGPONG)
                fault(sname + "loop mode");
            if (s->loopMode == LOOP_NONE && (s->loopStart != 0 || s->loopLength != s->length))
                fault(sname + "non-looping sample is not a loop over the whole sample");
            if (s->loopMode != LOOP_NONE && s->loopLength == 0) fault(sname + "empty loop");
            if (!s->data) continue;
            const int16_t* d = s->data;
            if (s->loopMode == LOOP_FORWARD && d[end] != d[s->loopStart])
                fault(sname + "forward guard sample");
            if (s->loopMode == LOOP_PINGPONG && d[end] != d[end - 1])
                fault(sname + "ping-pong guard sample");
            if (s->loopMode == LOOP_NONE && d[end] != 0) fault(sname + "end guard sample");
            // Every slack sample and the lead are readable (AddressSanitizer checks the reach).
            volatile int16_t touch = d[-SAMPLE_LEAD];
            touch = d[s->length + SAMPLE_SLACK - 1];
            (void)touch;
        }
    }
    return why.str();
}

const Cell& cellAt(const Song* song, int pattern, int row, int channel) {
    const Pattern& p = song->patterns[pattern];
    return p.data[static_cast<size_t>(row) * static_cast<size_t>(song->channelCount) +
                  static_cast<size_t>(channel)];
}

} // namespace xmb
