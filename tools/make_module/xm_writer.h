#pragma once
// The module as the file holds it, and the writer that turns it into the bytes of a
// FastTracker 2 Extended Module: header and order table, packed patterns, instruments with
// their envelopes and sample headers, and delta-coded sample data.
//
// These records speak the file's language, not the player's: notes are the file's numbers
// (1 = C-0, 97 = key off), instruments are 1-based, envelope points are in ticks, fade-out is
// the value the file stores, and loop positions are counted in samples (the writer turns them
// into bytes for 16-bit data).
#include "tools/common/xm_file_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xm {

constexpr uint8_t NOTE_KEY_OFF = 97;
constexpr int MAX_ENVELOPE_POINTS = xm_file::ENVELOPE_POINTS;

// Envelope type bits and sample loop kinds, as stored.
constexpr uint8_t ENVELOPE_ON = 1;
constexpr uint8_t ENVELOPE_SUSTAIN = 2;
constexpr uint8_t ENVELOPE_LOOP = 4;

enum class Loop : uint8_t { NONE = 0, FORWARD = 1, PINGPONG = 2 };

struct Cell {
    uint8_t note = 0;       // 0 none, 1..96 C-0..B-7, NOTE_KEY_OFF
    uint8_t instrument = 0; // 0 none, 1..128
    uint8_t volume = 0;     // raw volume-column byte
    uint8_t effect = 0;     // 0..35: the digits, then A..Z
    uint8_t param = 0;
    bool empty() const {
        return note == 0 && instrument == 0 && volume == 0 && effect == 0 && param == 0;
    }
    bool operator==(const Cell& o) const {
        return note == o.note && instrument == o.instrument && volume == o.volume &&
               effect == o.effect && param == o.param;
    }
};

struct Pattern {
    int rows = 64;
    std::vector<Cell> cells; // rows x channels, row by row
};

using EnvelopePoint = xm_file::EnvelopePoint; // x in ticks, y 0..64

struct Envelope {
    std::vector<EnvelopePoint> points; // at most MAX_ENVELOPE_POINTS
    uint8_t sustain = 0, loopStart = 0, loopEnd = 0;
    uint8_t type = 0; // ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP
};

struct Sample {
    std::string name;
    bool sixteenBit = true;
    std::vector<int16_t> data; // plain values: -32768..32767, or -128..127 for 8-bit data
    Loop loop = Loop::NONE;
    uint32_t loopStart = 0;  // samples
    uint32_t loopLength = 0; // samples
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
};

struct Instrument {
    std::string name;
    std::vector<Sample> samples; // at most 16
    uint8_t sampleMap[96] = {};  // sample slot for each note C-0..B-7
    Envelope volume, panning;
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    uint16_t fadeout = 0; // as stored: the player takes twice this off per tick after key-off
};

struct Module {
    std::string name;
    std::string tracker;
    int channels = 0;
    bool linearFrequencies = true;
    uint16_t speed = 6;
    uint16_t bpm = 125;
    uint16_t restart = 0;
    std::vector<uint8_t> orders;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
};

// The file's bytes. Cells are packed: a cell with all five fields is written plainly (five
// bytes), every other one as a flag byte and the fields it names.
std::vector<uint8_t> encode(const Module& module);

} // namespace xm
