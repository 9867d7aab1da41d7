#pragma once
// The loaded module and its playback state.
//
// loadSong (xm_loader.h) builds a Song on the main thread before playback; during play the
// mixing thread alone reads it and writes its playback fields; freeSong releases it after the
// mixing thread has stopped. Module data is not changed after loading, except that effect E5y
// writes a sample's finetune.
//
// What the loader guarantees to every reader, whatever the file held (so the sequencer and
// the mixer need no bounds checks in their inner loops):
// - 0 <= channelCount <= MAX_SONG_CHANNELS;
// - 1 <= songLength <= 256, 0 <= restartPosition < songLength, and every orderTable entry
//   below songLength is below patternCount;
// - every pattern has 1..MAX_PATTERN_ROWS rows and rows x channelCount cells;
// - cell notes are 0, 1..96 or KEY_OFF; cell instruments 0..128; effects 0..35 (an unknown
//   effect is cleared together with its parameter);
// - envelope point counts are at most MAX_ENVELOPE_POINTS; sustain and loop indices name
//   points below the count; a type is 0 when its envelope has fewer than 2 points;
//   vibratoType is 0..3;
// - a sample's loopStart + loopLength <= length, a looping sample has loopLength > 0, and a
//   sample of length 0 has loopStart = loopLength = 0 and loopMode LOOP_NONE;
// - sample data may be read from data[-SAMPLE_LEAD] to data[length + SAMPLE_SLACK - 1].
#include <cstdint>

#include "music/mix_format.h"

constexpr uint8_t KEY_OFF = 255;

constexpr int MAX_SONG_CHANNELS = 32;  // the sequencer's channel records
constexpr int MAX_ORDERS = 256;        // entries of the order table
constexpr int MAX_PATTERN_ROWS = 256;  // rows of one pattern
constexpr int MAX_INSTRUMENTS = 128;   // instrument numbers a cell can name
constexpr int INSTRUMENT_SAMPLES = 16; // sample slots of an instrument
constexpr int SAMPLE_MAP_NOTES = 96;   // notes C-0 to B-7
constexpr int MAX_ENVELOPE_POINTS = 12;

// Song::flags bit 0: set, periods and frequencies follow the linear table; clear, Amiga periods.
constexpr int16_t SONG_LINEAR_FREQUENCIES = 1;

// Envelope type flags.
constexpr uint8_t ENVELOPE_ON = 1;
constexpr uint8_t ENVELOPE_SUSTAIN = 2;
constexpr uint8_t ENVELOPE_LOOP = 4;

// Sample loop modes.
constexpr uint8_t LOOP_NONE = 1;
constexpr uint8_t LOOP_FORWARD = 2;
constexpr uint8_t LOOP_PINGPONG = 4;

// Zero samples after the last sample of every data block, so that interpolation may read one
// sample past the loop end (where the guard sample lies) and beyond without a check.
constexpr int SAMPLE_SLACK = 8;
// Samples before data[0] in every data block. data[-1] repeats the value that precedes the
// loop start in playing order (data[loopEnd - 1] for a forward loop starting at 0, data[0]
// for a ping-pong loop), so a play position a hair below 0 after a wrap or a reflection at a
// loop start of 0 reads a defined value. freeSong frees data - SAMPLE_LEAD.
constexpr int SAMPLE_LEAD = 8;

struct Cell {
    uint8_t note;         // 0 none, 1..96 C-0..B-7, KEY_OFF
    uint8_t instrument;   // 0 none, 1..128
    uint8_t volumeColumn; // raw volume-column byte
    uint8_t effect;       // 0..35: 0-9 then A-Z
    uint8_t param;
};

struct Pattern {
    int32_t rows;
    Cell* data; // rows x channelCount cells in row order; owned
};

struct EnvelopePoint {
    uint16_t x; // tick at which the point lies
    uint16_t y; // value 0..64
};

struct Sample {
    int16_t* data;       // length samples, then SAMPLE_SLACK zero samples; null when length is 0
    uint32_t length;     // samples
    uint32_t loopStart;  // first sample of the loop; 0 when the sample does not loop
    uint32_t loopLength; // samples in the loop; equals length when the sample does not loop
    uint8_t volume;      // default volume 0..64
    int8_t finetune;     // tuning in 128ths of a semitone (half a linear period unit each)
    int32_t panning;     // default panning 0..255
    uint8_t bits;        // 8 or 16 as stored; 16 for every sample once loaded
    uint8_t loopMode;
    int8_t relativeNote; // semitones added to the pattern note
};

struct Instrument {
    int32_t sampleCount;                 // 0..16 samples read for this instrument
    Sample* samples[INSTRUMENT_SAMPLES]; // slots below sampleCount are owned; the rest link to
                                         // dummySample
    uint8_t sampleMap[SAMPLE_MAP_NOTES]; // slot for each note; 16 or more selects dummySample
    EnvelopePoint volumeEnvelope[MAX_ENVELOPE_POINTS];
    EnvelopePoint panEnvelope[MAX_ENVELOPE_POINTS]; // values 0..64, 32 = centre
    uint8_t volumePointCount;
    uint8_t panPointCount;
    uint8_t volumeSustain;
    uint8_t volumeLoopStart;
    uint8_t volumeLoopEnd;
    uint8_t panSustain;
    uint8_t panLoopStart;
    uint8_t panLoopEnd;
    uint8_t volumeType; // ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP
    uint8_t panType;
    uint8_t vibratoType;  // auto-vibrato waveform 0..3
    uint8_t vibratoSweep; // ticks from a note's start to the full depth; 0 full at once
    uint8_t vibratoDepth; // peak period offset in period units (waveform +-64 x depth / 64)
    uint8_t vibratoRate;  // waveform positions per tick, of 256 a cycle
    uint16_t fadeout;     // fade-out step per tick: twice the file's value
};

struct Song;

// The per-tick sequencer entry; a play installs songTick where a song has none.
using TickFunction = void (*)(Song* song);

// Optional supplier of sample data: fills `byteCount` bytes of plain (not delta-coded) values
// of `bits` (8 or 16) into `buffer` for the 0-based instrument and sample indices. Its result is
// not looked at.
using SampleLoadCallback = int32_t (*)(uint8_t* buffer, int32_t byteCount, int32_t bits,
                                       int32_t instrumentIndex, int32_t sampleIndex);

struct Song {
    Pattern* patterns;         // patternCount slots; owned
    Instrument* instruments;   // instrumentCount records; owned
    int32_t samplesLeftInTick; // output frames before the next tick
    int32_t samplesPerTick;    // output frames of the tick under way (setBpm, endTick)
    uint64_t tickLength;       // 32.32 output frames per tick at the tempo (setBpm)
    uint32_t tickFraction;     // fraction of a frame the ticks so far leave over, in 2^-32
    int16_t songLength;        // order-table entries that are played
    int16_t restartPosition;   // order position after the last one
    int16_t channelCount;      // channels per row; channel i drives voice i
    int32_t usedPatternCount;  // 1 + highest pattern among the played order entries
    int32_t patternCount;      // max(stored patterns, usedPatternCount)
    int16_t instrumentCount;
    int16_t flags; // bit 0: linear frequency table; clear: Amiga periods
    int16_t defaultSpeed;
    int16_t defaultBpm;
    uint8_t orderTable[MAX_ORDERS];
    uint8_t defaultGlobalVolume; // always 64
    int32_t globalVolume;        // 0..64
    uint8_t globalVolumeSlide;   // remembered Hxy parameter
    int32_t tick;
    int32_t speed; // ticks per row
    int32_t bpm;
    int32_t row;
    int32_t order;
    int32_t patternDelay;  // repeats of the current row still to come (EEy), each of speed ticks
    uint8_t rowRepeat;     // 1 while a repeat of a delayed row plays: its tick 0 runs tick effects
    int32_t extraRowTicks; // ticks each play of the current row lasts past speed (X6y)
    int32_t nextRow;       // the row after this one, once tick 0 has planned it; -1 for none
    int32_t nextOrder;     // during tick 0: the order a jump or break goes to; then the order of
                           // the next row where it changes; -1 for none
    // The row a jump, a break or a pattern loop names for the next row step. A loop's row
    // stays here until the order position changes, so a pattern that ends after a loop leads
    // into the next one at that row, as the tracker plays it.
    int32_t breakRow;
    uint8_t loopJump; // a pattern loop goes back to breakRow after this row
    TickFunction tickFunction;
    SampleLoadCallback sampleLoadCallback;
    MixFormat mixFormat;  // the output format of the play under way; set when it starts
    int64_t framesPlayed; // output frames of the ticks run since the play started
    // The first frame of the song played again: that of the first row play comes to a second
    // time (a pattern loop's repeats aside), see playedRows. -1 until then.
    int64_t restartFrame;
    // The rows played so far, a bit for each order position and row (order x
    // MAX_PATTERN_ROWS + row): the first row played again is where the song restarts.
    uint8_t playedRows[MAX_ORDERS * MAX_PATTERN_ROWS / 8];
};

// The silent stand-ins: every empty sample slot links to dummySample, and an instrument number
// at or beyond instrumentCount selects dummyInstrument. All fields zero; never freed.
extern Sample dummySample;
extern Instrument dummyInstrument;
