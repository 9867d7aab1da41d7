#include "xm_writer.h"

namespace xm {

namespace {

constexpr uint32_t HEADER_SIZE = 276;            // from offset 60: fixed fields and 256 orders
constexpr uint32_t INSTRUMENT_HEADER_SIZE = 263; // as the tracker writes it, padding included
constexpr uint32_t SAMPLE_HEADER_SIZE = 40;

struct Bytes {
    std::vector<uint8_t> out;
    void u8(unsigned v) { out.push_back(static_cast<uint8_t>(v)); }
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
    void zeros(size_t n) { out.insert(out.end(), n, 0); }
};

std::vector<uint8_t> packPattern(const Pattern& p, int channels) {
    Bytes b;
    for (int i = 0; i < p.rows * channels; ++i) {
        const Cell& c = p.cells[static_cast<size_t>(i)];
        if (c.note != 0 && c.instrument != 0 && c.volume != 0 && c.effect != 0 && c.param != 0) {
            b.u8(c.note);
            b.u8(c.instrument);
            b.u8(c.volume);
            b.u8(c.effect);
            b.u8(c.param);
            continue;
        }
        const unsigned flags = 0x80 | (c.note ? 1 : 0) | (c.instrument ? 2 : 0) |
                               (c.volume ? 4 : 0) | (c.effect ? 8 : 0) | (c.param ? 16 : 0);
        b.u8(flags);
        if (c.note) b.u8(c.note);
        if (c.instrument) b.u8(c.instrument);
        if (c.volume) b.u8(c.volume);
        if (c.effect) b.u8(c.effect);
        if (c.param) b.u8(c.param);
    }
    return b.out;
}

void writeEnvelopePoints(Bytes& b, const Envelope& e) {
    for (int i = 0; i < MAX_ENVELOPE_POINTS; ++i) {
        if (i < static_cast<int>(e.points.size())) {
            b.u16(e.points[static_cast<size_t>(i)].x);
            b.u16(e.points[static_cast<size_t>(i)].y);
        } else {
            b.u32(0);
        }
    }
}

// Sample values as the file stores them: each the difference from the one before, in 8 or
// 16 bits (wrapping), starting from 0.
void writeSampleData(Bytes& b, const Sample& s) {
    int32_t previous = 0;
    for (int16_t v : s.data) {
        if (s.sixteenBit) {
            b.u16(static_cast<uint16_t>(v - previous));
        } else {
            b.u8(static_cast<uint8_t>(v - previous));
        }
        previous = v;
    }
}

void writeInstrument(Bytes& b, const Instrument& ins) {
    const size_t start = b.out.size();
    b.u32(INSTRUMENT_HEADER_SIZE);
    b.text(ins.name, 22);
    b.u8(0); // type
    b.u16(static_cast<unsigned>(ins.samples.size()));
    b.u32(SAMPLE_HEADER_SIZE);
    for (uint8_t slot : ins.sampleMap)
        b.u8(slot);
    writeEnvelopePoints(b, ins.volume);
    writeEnvelopePoints(b, ins.panning);
    b.u8(static_cast<unsigned>(ins.volume.points.size()));
    b.u8(static_cast<unsigned>(ins.panning.points.size()));
    b.u8(ins.volume.sustain);
    b.u8(ins.volume.loopStart);
    b.u8(ins.volume.loopEnd);
    b.u8(ins.panning.sustain);
    b.u8(ins.panning.loopStart);
    b.u8(ins.panning.loopEnd);
    b.u8(ins.volume.type);
    b.u8(ins.panning.type);
    b.u8(ins.vibratoType);
    b.u8(ins.vibratoSweep);
    b.u8(ins.vibratoDepth);
    b.u8(ins.vibratoRate);
    b.u16(ins.fadeout);
    b.zeros(INSTRUMENT_HEADER_SIZE - (b.out.size() - start));

    for (const Sample& s : ins.samples) {
        const uint32_t unit = s.sixteenBit ? 2 : 1;
        const bool loops = s.loop != Loop::NONE;
        b.u32(static_cast<uint32_t>(s.data.size()) * unit);
        b.u32(loops ? s.loopStart * unit : 0);
        b.u32(loops ? s.loopLength * unit : 0);
        b.u8(s.volume);
        b.u8(static_cast<uint8_t>(s.finetune));
        b.u8(static_cast<unsigned>(s.loop) | (s.sixteenBit ? 0x10 : 0));
        b.u8(s.panning);
        b.u8(static_cast<uint8_t>(s.relativeNote));
        b.u8(0); // reserved
        b.text(s.name, 22);
    }
    for (const Sample& s : ins.samples)
        writeSampleData(b, s);
}

} // namespace

std::vector<uint8_t> encode(const Module& m) {
    Bytes b;
    b.text("Extended Module: ", 17);
    b.text(m.name, 20);
    b.u8(0x1A);
    b.text(m.tracker, 20);
    b.u16(0x0104); // format version
    b.u32(HEADER_SIZE);
    b.u16(static_cast<unsigned>(m.orders.size()));
    b.u16(m.restart);
    b.u16(static_cast<unsigned>(m.channels));
    b.u16(static_cast<unsigned>(m.patterns.size()));
    b.u16(static_cast<unsigned>(m.instruments.size()));
    b.u16(m.linearFrequencies ? 1 : 0);
    b.u16(m.speed);
    b.u16(m.bpm);
    for (size_t i = 0; i < 256; ++i)
        b.u8(i < m.orders.size() ? m.orders[i] : 0);

    for (const Pattern& p : m.patterns) {
        const std::vector<uint8_t> packed = packPattern(p, m.channels);
        b.u32(9); // pattern header length
        b.u8(0);  // packing type
        b.u16(static_cast<unsigned>(p.rows));
        b.u16(static_cast<unsigned>(packed.size()));
        b.out.insert(b.out.end(), packed.begin(), packed.end());
    }
    for (const Instrument& ins : m.instruments)
        writeInstrument(b, ins);
    return b.out;
}

} // namespace xm
