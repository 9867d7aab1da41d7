/*
 * Appends the records of an XM module to the caller's ByteWriter, so the order of calls is the
 * order of bytes in the result. The module and instrument headers note where their size field
 * starts and are cut or padded to the requested length at the end. Sizes and counts go out as
 * given, without being checked against the data.
 */
#include "tools/common/xm_file_writer.h"

namespace xm_file {

namespace {

void writeEnvelopePoints(ByteWriter& out, const Envelope& envelope) {
    for (const EnvelopePoint& point : envelope.points) {
        out.u16(point.x);
        out.u16(point.y);
    }
}

// Cuts or pads what was written since `start` to `size` bytes.
void fitTo(ByteWriter& out, size_t start, uint32_t size) {
    // Cutting drops the end of the record, so a small `size` loses its last fields first.
    out.bytes.resize(start + size, 0);
}

} // namespace

void writeModuleHeader(ByteWriter& out, const ModuleHeader& h) {
    out.text(h.signature, 17);
    out.text(h.name, 20);
    out.u8(0x1A);
    out.text(h.tracker, 20);
    out.u16(h.version);
    // Taken 60 bytes into the header, so the length includes the size field itself: 4 + 8 * 2 +
    // 256 orders = 276.
    const size_t start = out.bytes.size();
    out.u32(h.sizeField);
    out.u16(h.songLength);
    out.u16(h.restart);
    out.u16(h.channels);
    out.u16(h.patternCount);
    out.u16(h.instrumentCount);
    out.u16(h.flags);
    out.u16(h.speed);
    out.u16(h.bpm);
    for (size_t i = 0; i < ORDER_TABLE_SIZE; ++i)
        out.u8(i < h.orders.size() ? h.orders[i] : 0);
    fitTo(out, start, h.size);
}

void writeCell(ByteWriter& out, uint8_t note, uint8_t instrument, uint8_t volume, uint8_t effect,
               uint8_t param, CellForm form) {
    const bool full = note != 0 && instrument != 0 && volume != 0 && effect != 0 && param != 0;
    const bool plain =
        (form == CellForm::PLAIN || (form == CellForm::PLAIN_WHEN_FULL && full)) && note < 0x80;
    if (plain) {
        out.u8(note);
        out.u8(instrument);
        out.u8(volume);
        out.u8(effect);
        out.u8(param);
        return;
    }
    // A zero field counts as absent: an empty cell is the single byte 0x80, and note 49 with
    // instrument 1 alone becomes 0x83, 0x31, 0x01.
    out.u8(0x80 | (note ? 1 : 0) | (instrument ? 2 : 0) | (volume ? 4 : 0) | (effect ? 8 : 0) |
           (param ? 16 : 0));
    if (note) out.u8(note);
    if (instrument) out.u8(instrument);
    if (volume) out.u8(volume);
    if (effect) out.u8(effect);
    if (param) out.u8(param);
}

void writePattern(ByteWriter& out, uint16_t rows, uint16_t packedSize,
                  const std::vector<uint8_t>& packed) {
    // 4 + 1 + 2 + 2: the length counts its own four bytes but not the cells.
    out.u32(9); // pattern header length
    out.u8(0);  // packing type
    out.u16(rows);
    out.u16(packedSize);
    out.append(packed);
}

void writeInstrumentHeader(ByteWriter& out, const InstrumentHeader& h) {
    const size_t start = out.bytes.size();
    out.u32(h.sizeField);
    out.text(h.name, 22);
    out.u8(h.type);
    out.u16(h.sampleCount);
    if (h.withSampleFields) {
        out.u32(h.sampleHeaderSize);
        for (uint8_t slot : h.sampleMap)
            out.u8(slot);
        writeEnvelopePoints(out, h.volume);
        writeEnvelopePoints(out, h.panning);
        out.u8(h.volume.pointCount);
        out.u8(h.panning.pointCount);
        out.u8(h.volume.sustain);
        out.u8(h.volume.loopStart);
        out.u8(h.volume.loopEnd);
        out.u8(h.panning.sustain);
        out.u8(h.panning.loopStart);
        out.u8(h.panning.loopEnd);
        out.u8(h.volume.type);
        out.u8(h.panning.type);
        out.u8(h.vibratoType);
        out.u8(h.vibratoSweep);
        out.u8(h.vibratoDepth);
        out.u8(h.vibratoRate);
        out.u16(h.fadeout);
    }
    // The sample fields bring the header to 29 + 212 = 241 bytes, so the default 263 adds 22
    // zeros. Without them the padding still runs to `size`, which must be set to 29 for a short
    // header.
    fitTo(out, start, h.size);
}

void writeSampleHeader(ByteWriter& out, const SampleHeader& h) {
    out.u32(h.length);
    out.u32(h.loopStart);
    out.u32(h.loopLength);
    out.u8(h.volume);
    out.u8(static_cast<uint8_t>(h.finetune));
    out.u8(h.type);
    out.u8(h.panning);
    out.u8(static_cast<uint8_t>(h.relativeNote));
    out.u8(0); // reserved
    out.text(h.name, 22);
}

void writeSampleDeltas(ByteWriter& out, const std::vector<int16_t>& values, bool sixteenBit) {
    int32_t previous = 0;
    for (int16_t v : values) {
        // The difference is taken in int and the cast wraps it: in 8 bits, 100 then -100 gives
        // -200, stored as 56, and 100 + 56 wraps back to -100.
        if (sixteenBit)
            out.u16(static_cast<uint16_t>(v - previous));
        else
            out.u8(static_cast<uint8_t>(v - previous));
        previous = v;
    }
}

} // namespace xm_file
