#pragma once
// The records of a FastTracker 2 Extended Module written field by field, exactly as the file
// stores them: the module header with its order table, pattern headers and packed cells,
// instrument headers with their envelopes, sample headers and delta-coded sample data.
//
// Every field is given as the bytes will hold it, sizes and counts included, so a writer of
// well-formed modules (the module generator) and a writer of deliberately malformed ones (the
// player tests' builder) describe their files in the same records. Nothing here checks that
// the fields agree with each other; that is the caller's choice.
#include <cstdint>
#include <string>
#include <vector>

namespace xm_file {

constexpr uint16_t FORMAT_VERSION = 0x0104;
constexpr uint32_t MODULE_HEADER_SIZE = 276;          // from offset 60: fixed fields and 256 orders
constexpr uint32_t INSTRUMENT_HEADER_SIZE = 263;      // as the tracker writes it, padding included
constexpr uint32_t SHORT_INSTRUMENT_HEADER_SIZE = 29; // an instrument without samples
constexpr uint32_t SAMPLE_HEADER_SIZE = 40;
constexpr int ORDER_TABLE_SIZE = 256;
constexpr int ENVELOPE_POINTS = 12;          // slots in the header, used or not
constexpr uint8_t SAMPLE_SIXTEEN_BIT = 0x10; // in a sample's type byte, beside the loop bits

// Little-endian bytes, appended.
struct ByteWriter {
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
    // `size` bytes: the text, cut or padded with zeros.
    void text(const std::string& s, size_t size) {
        for (size_t i = 0; i < size; ++i)
            u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    void append(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
};

struct ModuleHeader {
    std::string signature = "Extended Module: "; // 17 bytes
    std::string name;                            // 20 bytes
    std::string tracker;                         // 20 bytes
    uint16_t version = FORMAT_VERSION;
    // Bytes the header takes from offset 60 (the fields are cut or padded with zeros to it),
    // and the value written in its size field, normally the same.
    uint32_t size = MODULE_HEADER_SIZE;
    uint32_t sizeField = MODULE_HEADER_SIZE;
    uint16_t songLength = 0;
    uint16_t restart = 0;
    uint16_t channels = 0;
    uint16_t patternCount = 0;
    uint16_t instrumentCount = 0;
    uint16_t flags = 0; // bit 0: linear frequency table
    uint16_t speed = 6;
    uint16_t bpm = 125;
    std::vector<uint8_t> orders; // the first ORDER_TABLE_SIZE are written, the rest as 0
};

void writeModuleHeader(ByteWriter& out, const ModuleHeader& header);

// How cells are written. A cell is normally packed: a flag byte (0x80 and one bit for each
// field present) and the fields it names. Its plain form is its five bytes; a cell whose note
// byte has the top bit set is always packed, since plainly written it would read as flags.
enum class CellForm {
    PACKED,          // every cell packed
    PLAIN_WHEN_FULL, // plain when all five fields are present (as short as packing, minus one)
    PLAIN,           // every cell plain
};

void writeCell(ByteWriter& out, uint8_t note, uint8_t instrument, uint8_t volume, uint8_t effect,
               uint8_t param, CellForm form);

// A pattern: its 9-byte header (packing type 0) and the packed cells. The row count and the
// packed size are written as given.
void writePattern(ByteWriter& out, uint16_t rows, uint16_t packedSize,
                  const std::vector<uint8_t>& packed);

struct EnvelopePoint {
    uint16_t x = 0; // tick
    uint16_t y = 0; // 0..64 (panning: 32 is the centre)
};

struct Envelope {
    EnvelopePoint points[ENVELOPE_POINTS] = {}; // unused slots stay 0
    uint8_t pointCount = 0;
    uint8_t sustain = 0, loopStart = 0, loopEnd = 0;
    uint8_t type = 0; // bit 0 on, bit 1 sustain, bit 2 loop
};

struct InstrumentHeader {
    // Bytes the header takes (its fields cut or padded with zeros to it), and the value
    // written in its size field, normally the same.
    uint32_t size = INSTRUMENT_HEADER_SIZE;
    uint32_t sizeField = INSTRUMENT_HEADER_SIZE;
    std::string name; // 22 bytes
    uint8_t type = 0;
    uint16_t sampleCount = 0;
    // The fields after the sample count; the tracker leaves them out of an instrument
    // without samples.
    bool withSampleFields = true;
    uint32_t sampleHeaderSize = SAMPLE_HEADER_SIZE;
    uint8_t sampleMap[96] = {}; // sample slot for each note C-0..B-7
    Envelope volume, panning;
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    uint16_t fadeout = 0; // as stored: the player takes twice this off per tick after key-off
};

void writeInstrumentHeader(ByteWriter& out, const InstrumentHeader& header);

struct SampleHeader {
    uint32_t length = 0;     // bytes
    uint32_t loopStart = 0;  // bytes
    uint32_t loopLength = 0; // bytes
    uint8_t volume = 64;
    int8_t finetune = 0; // 1/128 semitone
    uint8_t type = 0;    // loop bits 0..1, SAMPLE_SIXTEEN_BIT
    uint8_t panning = 128;
    int8_t relativeNote = 0; // semitones
    std::string name;        // 22 bytes
};

void writeSampleHeader(ByteWriter& out, const SampleHeader& header);

// Sample values as the file stores them: each the difference from the one before, starting
// from 0, wrapping in 16 bits, or in 8 bits for 8-bit data (whose values are -128..127; only
// the low byte of each is used).
void writeSampleDeltas(ByteWriter& out, const std::vector<int16_t>& values, bool sixteenBit);

} // namespace xm_file
