#pragma once
// Test helper: writes an XM module into a byte buffer from a compact description, and installs
// file operations that read it, so a test can load a module made in code.
//
//   xmb::ModuleSpec m;                      // 1 channel, speed 6, 125 BPM, linear table
//   m.channels = 2;
//   m.patterns = {xmb::pattern(2, {"C-4 01 .. ... | ... .. .. ...",
//                                  "=== .. .. ... | E-4 01 30 F06"})};
//   m.instruments = {xmb::instrument(xmb::sample({0, 1000, 0, -1000}, xmb::LOOP_FWD))};
//   Song* song = xmb::load(m);            // build, install, loadSong; releaseSong it afterwards
//
// Everything the file format can say is reachable: the fields named raw* replace what the
// builder would otherwise write, so malformed files are easy to make.
#include "music/song.h"
#include "music/xm_loader.h"
#include "tools/common/xm_file_writer.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace xmb {

// Loop bits of a sample's type byte.
constexpr uint8_t LOOP_OFF = 0;
constexpr uint8_t LOOP_FWD = 1;
constexpr uint8_t LOOP_PING = 2;

struct SampleSpec {
    std::vector<int16_t> values; // plain sample values (the builder writes the deltas)
    bool sixteenBit = true;      // 8-bit samples write the high byte of each value
    uint8_t loop = LOOP_OFF;
    uint32_t loopStart = 0;  // in samples
    uint32_t loopLength = 0; // in samples
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
    std::string name;
    // Raw header fields (bytes, as the file holds them) and raw data bytes.
    std::optional<uint32_t> rawLength, rawLoopStart, rawLoopLength;
    std::optional<uint8_t> rawType;
    std::optional<std::vector<uint8_t>> rawData; // written instead of the encoded values
};

struct EnvelopeSpec {
    std::vector<EnvelopePoint> points; // at most 12 are written
    uint8_t sustain = 0, loopStart = 0, loopEnd = 0;
    uint8_t type = 0; // ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP
    std::optional<uint8_t> rawPointCount;
};

struct InstrumentSpec {
    std::string name;
    std::vector<SampleSpec> samples;
    uint8_t sampleMap[96] = {}; // slot per note; all 0 by default
    EnvelopeSpec volume, pan;
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    uint16_t fadeout = 0; // as the file holds it (the loader doubles it)
    std::optional<uint16_t> rawSampleCount;
    std::optional<uint32_t> rawHeaderSize;       // default 263 with samples, 29 without
    std::optional<uint32_t> rawHeaderSizeField;  // written in place of the size actually used
    std::optional<uint32_t> rawSampleHeaderSize; // default 40
};

struct PatternSpec {
    int rows = 64;
    std::vector<Cell> cells;  // row-major, rows x channels; missing cells are empty
    bool unpacked = false;    // write every cell as 5 plain bytes instead of packing it
    bool emptyAsZero = false; // write packed size 0 and no data (for an all-empty pattern)
    std::optional<uint16_t> rawRows;
    std::optional<uint16_t> rawPackedSize;
    // The header's length field; the header takes that many bytes (zeros after its fields),
    // or its 9 (8 in format 1.02) when the field says less.
    std::optional<uint32_t> rawHeaderLength;
    std::optional<std::vector<uint8_t>> rawPacked; // written instead of the encoded cells
};

struct ModuleSpec {
    std::string name = "test";
    int channels = 1;
    std::vector<uint8_t> orders = {0};
    uint16_t restart = 0;
    uint16_t flags = 1; // linear frequency table
    uint16_t speed = 6;
    uint16_t bpm = 125;
    std::vector<PatternSpec> patterns; // none given: one empty 64-row pattern
    std::vector<InstrumentSpec> instruments;
    // 0x0102 and 0x0103 write the older layout: instrument and sample headers before the
    // patterns, all sample data after them; 0x0102 also stores a pattern's rows less one in
    // one byte.
    uint16_t version = xm_file::FORMAT_VERSION;
    uint32_t headerSize = xm_file::MODULE_HEADER_SIZE; // counted from offset 60
    std::optional<uint32_t> rawHeaderSizeField;        // written in place of the size actually used
    std::optional<uint16_t> rawSongLength, rawChannels, rawPatternCount, rawInstrumentCount;
    std::optional<std::string> rawSignature; // the first 17 bytes
    std::vector<uint8_t> trailing;           // appended after the last sample
};

// Parses one cell: "NOTE INS VOL EFF", fields separated by blanks, trailing fields optional.
// NOTE: "C-4", "C#4" (C-0 .. B-7), "===" or "off" for key off, "---" or "..." for none, or
// "#NN" for a raw note number in hex. INS: two hex digits or "..". VOL: the raw volume-column
// byte in hex, or "..". EFF: effect letter or digit and two hex digits ("A0F", "F06"), or "...".
Cell cell(const std::string& text);

// A pattern from rows of text, channels separated by '|'; rows beyond the text are empty.
PatternSpec pattern(int channels, std::initializer_list<const char*> rows, int totalRows = 64);

// Sets one cell of a pattern made for `channels` channels (grows cells as needed).
void setCell(PatternSpec& p, int channels, int row, int channel, const Cell& c);

// A sample of plain values; loopStart and loopLength in samples.
SampleSpec sample(std::vector<int16_t> values, uint8_t loop = LOOP_OFF, uint32_t loopStart = 0,
                  uint32_t loopLength = 0, bool sixteenBit = true);

// An instrument whose every note plays sample 0.
InstrumentSpec instrument(SampleSpec s);

// Encodes the module as XM bytes.
std::vector<uint8_t> build(const ModuleSpec& m);

// Installs file operations that read a copy of these bytes (kept until the next call).
void installBytes(const std::vector<uint8_t>& bytes);

// build, installBytes and loadSong with an optional sample-load callback; null when refused.
Song* load(const ModuleSpec& m, SampleLoadCallback callback = nullptr);

// installBytes, then loadSong over them; null when refused.
Song* loadBytes(const std::vector<uint8_t>& bytes);

// Releases a loaded song at the end of a scope, also when an assertion returns early.
struct Loaded {
    Song* song;
    explicit Loaded(Song* s) : song(s) {}
    ~Loaded() { releaseSong(song); }
    Song* operator->() const { return song; }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
};

// Checks what the loader promises every reader (song.h): counts within the limits, order
// entries inside the pattern table, cells, envelopes and loops within their buffers, guard
// samples in place. Returns "" for a sound song, else a description of the first fault.
std::string songFaults(const Song* song);

// The cells of one row of a loaded song's pattern.
const Cell& cellAt(const Song* song, int pattern, int row, int channel);

} // namespace xmb
