/*
 * Turns a Module into file bytes in one forward pass, with nothing patched afterwards. encode
 * fills the module header and writes it, then appends the patterns and the instruments to the same
 * ByteWriter in list order. The helpers only translate this namespace's records into those of
 * xm_file, whose functions lay out the bytes.
 */
#include "xm_writer.h"

#include <algorithm>
#include <iterator>

namespace xm {

namespace {

using xm_file::ByteWriter;

std::vector<uint8_t> packPattern(const Pattern& p, int channels) {
    ByteWriter b;
    // Walks row by row, channel by channel, so p.cells must hold at least rows x channels entries:
    // 64 rows of 12 channels read 768 cells.
    for (int i = 0; i < p.rows * channels; ++i) {
        const Cell& c = p.cells[static_cast<size_t>(i)];
        xm_file::writeCell(b, c.note, c.instrument, c.volume, c.effect, c.param,
                           xm_file::CellForm::PLAIN_WHEN_FULL);
    }
    return b.bytes;
}

xm_file::Envelope fileEnvelope(const Envelope& e) {
    xm_file::Envelope out;
    for (size_t i = 0; i < e.points.size() && i < MAX_ENVELOPE_POINTS; ++i)
        out.points[i] = e.points[i];
    out.pointCount = static_cast<uint8_t>(e.points.size());
    // Sustain and loop bounds are indices into the points, not ticks.
    out.sustain = e.sustain;
    out.loopStart = e.loopStart;
    out.loopEnd = e.loopEnd;
    out.type = e.type;
    return out;
}

void writeInstrument(ByteWriter& b, const Instrument& ins) {
    xm_file::InstrumentHeader h;
    h.name = ins.name;
    h.sampleCount = static_cast<uint16_t>(ins.samples.size());
    std::copy(std::begin(ins.sampleMap), std::end(ins.sampleMap), h.sampleMap);
    h.volume = fileEnvelope(ins.volume);
    h.panning = fileEnvelope(ins.panning);
    h.vibratoType = ins.vibratoType;
    h.vibratoSweep = ins.vibratoSweep;
    h.vibratoDepth = ins.vibratoDepth;
    h.vibratoRate = ins.vibratoRate;
    h.fadeout = ins.fadeout;
    xm_file::writeInstrumentHeader(b, h);

    // Loop positions are stored in bytes, and only for a sample that loops.
    for (const Sample& s : ins.samples) {
        // Bytes per sample: 1,000 sixteen-bit samples looping from 200 for 800 give length 2000,
        // loopStart 400 and loopLength 1600.
        const uint32_t unit = s.sixteenBit ? 2 : 1;
        const bool loops = s.loop != Loop::NONE;
        xm_file::SampleHeader sh;
        sh.length = static_cast<uint32_t>(s.data.size()) * unit;
        sh.loopStart = loops ? s.loopStart * unit : 0;
        sh.loopLength = loops ? s.loopLength * unit : 0;
        sh.volume = s.volume;
        sh.finetune = s.finetune;
        // The loop kind takes the low two bits, leaving the sixteen-bit flag its own bit.
        sh.type = static_cast<uint8_t>(static_cast<unsigned>(s.loop) |
                                       (s.sixteenBit ? xm_file::SAMPLE_SIXTEEN_BIT : 0));
        sh.panning = s.panning;
        sh.relativeNote = s.relativeNote;
        sh.name = s.name;
        xm_file::writeSampleHeader(b, sh);
    }
    // The data follows only after all the headers, in the same order, because a reader pairs them
    // by position.
    for (const Sample& s : ins.samples)
        xm_file::writeSampleDeltas(b, s.data, s.sixteenBit);
}

} // namespace

std::vector<uint8_t> encode(const Module& m) {
    ByteWriter b;
    xm_file::ModuleHeader h;
    h.name = m.name;
    h.tracker = m.tracker;
    // Counts order entries, not patterns: a pattern played twice counts twice.
    h.songLength = static_cast<uint16_t>(m.orders.size());
    h.restart = m.restart;
    h.channels = static_cast<uint16_t>(m.channels);
    h.patternCount = static_cast<uint16_t>(m.patterns.size());
    h.instrumentCount = static_cast<uint16_t>(m.instruments.size());
    h.flags = m.linearFrequencies ? 1 : 0;
    h.speed = m.speed;
    h.bpm = m.bpm;
    h.orders = m.orders;
    xm_file::writeModuleHeader(b, h);

    for (const Pattern& p : m.patterns) {
        // Packed into its own buffer first, because the size is stored ahead of the cells.
        const std::vector<uint8_t> packed = packPattern(p, m.channels);
        xm_file::writePattern(b, static_cast<uint16_t>(p.rows),
                              static_cast<uint16_t>(packed.size()), packed);
    }
    for (const Instrument& ins : m.instruments)
        writeInstrument(b, ins);
    return b.bytes;
}

} // namespace xm
