#include "music/xm_loader.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

Sample dummySample = {};
Instrument dummyInstrument = {};

namespace {

const char* loadError = "";
LoadReport report;

bool refuse(const char* why) {
    loadError = why;
    return false;
}

template <typename T> T* allocateZeroed(std::size_t count) {
    return static_cast<T*>(std::calloc(count > 0 ? count : 1, sizeof(T)));
}

// The open source and its size. The reader's position is kept here, past the end as well:
// reads there leave zeros (every buffer starts zeroed) and seeks are clamped into the file, as
// the memory source itself does, while the position goes on as if the file were whole. The
// furthest position reached is then where the file would have to end for the module to be
// complete, which makes the count of missing bytes exact rather than a guess.
//
// Once a size field is found damaged (lose), nothing after it can be placed: the position goes
// to the end, so that every later read leaves zeros, and nothing more counts as missing.
struct Source {
    SongFile* file;
    int64_t size;
    int64_t position = 0;
    int64_t furthest = 0;
    bool lost = false;

    void read(void* buffer, int32_t length) {
        const int64_t expected = std::clamp<int64_t>(size - position, 0, length);
        const int32_t got = songFileRead(buffer, length, file);
        position += length;
        reach();
        if (got != expected) place();
    }
    uint8_t u8() {
        uint8_t b[1] = {0};
        read(b, 1);
        return b[0];
    }
    uint16_t u16() {
        uint8_t b[2] = {0, 0};
        read(b, 2);
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    uint32_t u32() {
        uint8_t b[4] = {0, 0, 0, 0};
        read(b, 4);
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    }
    int64_t tell() const { return position; }
    // A seek forward past the end counts as reaching that far: what it passes over is missing.
    void seekTo(int64_t to) {
        position = std::max<int64_t>(0, to);
        reach();
        place();
    }
    void skip(int64_t bytes) { seekTo(position + bytes); }
    int64_t left() const { return std::max<int64_t>(0, size - position); }
    int64_t missing() const { return std::max<int64_t>(0, furthest - size); }
    // Whether something that ends at `end` is cut off by the end of the file (never once the
    // rest is lost: what follows a damaged field is unknown, not short).
    bool cutBefore(int64_t end) const { return !lost && end > size; }
    void lose() {
        lost = true;
        seekTo(size);
    }

  private:
    void reach() {
        if (!lost) furthest = std::max(furthest, position);
    }
    void place() {
        songFileSeek(file, static_cast<int32_t>(std::clamp<int64_t>(position, 0, size)), 0);
    }
};

// The length of the source: its cursor after a seek to the end.
int64_t measure(SongFile* file) {
    songFileSeek(file, 0, 2);
    int64_t size = std::max(0, songFileTell(file));
    songFileSeek(file, 0, 0);
    return size;
}

// How far a size field may reach past the end of the file and still be taken for a file cut
// short rather than a damaged field: headers are a few hundred bytes, an instrument holds at
// most 16 samples in the tracker (a few more in some others), and no sample of a real module
// comes near 256 MiB. A field that claims more than the rest of the file holds and more than
// these is damaged.
constexpr int64_t BELIEVABLE_HEADER_BYTES = 4096;
constexpr int64_t BELIEVABLE_SAMPLE_BYTES = int64_t(1) << 28;
constexpr int64_t SAMPLE_HEADER_BYTES = 40;

// Records the first damaged field and stops the reading there.
void damage(Source& in, DamagedField field, int64_t value, int64_t needs) {
    if (report.damaged()) return;
    report.damagedField = field;
    report.damagedValue = value;
    report.damagedNeeds = needs;
    in.lose();
}

// Values a cell may hold: an unknown note is no note, an instrument above 128 none, and an
// unknown effect is dropped with its parameter (the sequencer would ignore it anyway).
void normaliseCell(Cell& c) {
    if (c.note == 97)
        c.note = KEY_OFF;
    else if (c.note > 97 && c.note != KEY_OFF)
        c.note = 0;
    if (c.instrument > MAX_INSTRUMENTS) c.instrument = 0;
    if (c.effect > 35) {
        c.effect = 0;
        c.param = 0;
    }
}

// A pattern's packed cells, read from its stored bytes: past the packed size every byte is 0,
// so a cell cut off by the end of the data keeps the fields that are there.
struct PackedCells {
    const uint8_t* bytes;
    int32_t size;
    int32_t cursor = 0;

    bool done() const { return cursor >= size; }
    uint8_t u8() { return cursor < size ? bytes[cursor++] : (++cursor, 0); }
};

void readCell(PackedCells& in, Cell& c) {
    uint8_t b = in.u8();
    if (b & 0x80) {
        if (b & 0x01) c.note = in.u8();
        if (b & 0x02) c.instrument = in.u8();
        if (b & 0x04) c.volumeColumn = in.u8();
        if (b & 0x08) c.effect = in.u8();
        if (b & 0x10) c.param = in.u8();
    } else {
        c.note = b;
        c.instrument = in.u8();
        c.volumeColumn = in.u8();
        c.effect = in.u8();
        c.param = in.u8();
    }
    normaliseCell(c);
    if (c.note >= 1 && c.note <= 96) ++report.notes;
}

bool allocateCells(Pattern& p, int32_t rows, int32_t channels) {
    p.rows = rows;
    p.data =
        allocateZeroed<Cell>(static_cast<std::size_t>(rows) * static_cast<std::size_t>(channels));
    return p.data != nullptr;
}

// An envelope's point count is at most 12 and its sustain and loop indices name existing
// points (clamped to the last one); with fewer than 2 points the envelope is off.
void normaliseEnvelope(uint8_t& count, uint8_t& sustain, uint8_t& loopStart, uint8_t& loopEnd,
                       uint8_t& type) {
    if (count > MAX_ENVELOPE_POINTS) count = MAX_ENVELOPE_POINTS;
    if (count < 2) type = 0;
    uint8_t last = count > 0 ? static_cast<uint8_t>(count - 1) : 0;
    sustain = std::min(sustain, last);
    loopStart = std::min(loopStart, last);
    loopEnd = std::min(loopEnd, last);
}

void readEnvelope(Source& in, EnvelopePoint* points) {
    for (int i = 0; i < MAX_ENVELOPE_POINTS; ++i) {
        points[i].x = in.u16();
        points[i].y = in.u16();
    }
}

// loopStart + loopLength within the sample, a looping sample with at least one sample in its
// loop, a sample of length 0 silent; a loop starting past the end is no loop at all.
void normaliseLoop(Sample& s) {
    if (s.loopMode != LOOP_NONE && s.loopStart >= s.length) s.loopMode = LOOP_NONE;
    if (s.loopMode == LOOP_NONE) {
        s.loopStart = 0;
        s.loopLength = s.length;
    } else if (static_cast<uint64_t>(s.loopStart) + s.loopLength > s.length) {
        s.loopLength = s.length - s.loopStart;
    }
}

void readSampleHeader(Source& in, Sample& s) {
    s.length = in.u32();
    s.loopStart = in.u32();
    s.loopLength = in.u32();
    s.volume = std::min<uint8_t>(in.u8(), 64);
    s.finetune = static_cast<int8_t>(in.u8());
    s.loopMode = LOOP_NONE;
    s.bits = 8;
    uint8_t type = in.u8();
    if (type & 0x01) s.loopMode = LOOP_FORWARD;
    if (type & 0x02) s.loopMode = LOOP_PINGPONG;
    if (type & 0x10) s.bits = 16;
    if (s.loopMode == LOOP_NONE) {
        s.loopStart = 0;
        s.loopLength = s.length;
    }
    if (s.bits == 16) {
        s.length >>= 1;
        s.loopStart >>= 1;
        s.loopLength >>= 1;
    }
    if (s.loopLength == 0) {
        s.loopStart = 0;
        s.loopLength = s.length;
        s.loopMode = LOOP_NONE;
    }
    s.panning = in.u8();
    s.relativeNote = static_cast<int8_t>(in.u8());
    in.skip(23);
}

// Reads (or asks the callback for) one sample's data and turns it into 16-bit absolute
// values with the guard samples around it. The length is first cut to the bytes the file
// still holds: the read position only moves forward over sample data, so no allocation
// exceeds what the file can fill, whatever lengths the headers claim. The position then
// stands after the bytes the header claims, present or not, unless the claim is damaged.
bool decodeSampleData(Source& in, Song* song, Sample& s, int32_t instrumentIndex,
                      int32_t sampleIndex);

bool readSampleData(Source& in, Song* song, Sample& s, int32_t instrumentIndex,
                    int32_t sampleIndex) {
    const int64_t width = s.bits / 8;
    const int64_t claimed = static_cast<int64_t>(s.length) * width;
    const bool damaged = claimed > in.left() && claimed > BELIEVABLE_SAMPLE_BYTES;
    if (claimed > in.left()) {
        if (!damaged && !in.lost) ++report.samplesShort;
        s.length = static_cast<uint32_t>(in.left() / width);
    }
    const int64_t end = in.tell() + claimed;
    const bool ok = decodeSampleData(in, song, s, instrumentIndex, sampleIndex);
    if (damaged) {
        report.damagedInstrument = instrumentIndex + 1;
        report.damagedSample = sampleIndex + 1;
        damage(in, DamagedField::SAMPLE_LENGTH, claimed, claimed);
    } else {
        in.seekTo(end);
    }
    return ok;
}

bool decodeSampleData(Source& in, Song* song, Sample& s, int32_t instrumentIndex,
                      int32_t sampleIndex) {
    const int64_t width = s.bits / 8;
    normaliseLoop(s);
    if (s.length == 0) {
        s.loopMode = LOOP_NONE;
        s.bits = 16;
        return true;
    }
    const int32_t storedBytes = static_cast<int32_t>(s.length * width);

    const std::size_t length = s.length;
    int16_t* block = allocateZeroed<int16_t>(SAMPLE_LEAD + length + SAMPLE_SLACK);
    if (!block) return refuse("out of memory");
    int16_t* data = block + SAMPLE_LEAD;
    // The raw bytes: a 16-bit sample is read in place, an 8-bit one into a buffer of its own.
    uint8_t* raw = reinterpret_cast<uint8_t*>(data);
    uint8_t* narrow = nullptr;
    if (s.bits == 8) {
        narrow = allocateZeroed<uint8_t>(2 * length + 16);
        if (!narrow) {
            std::free(block);
            return refuse("out of memory");
        }
        raw = narrow;
    }
    if (song->sampleLoadCallback) {
        song->sampleLoadCallback(raw, storedBytes, s.bits, instrumentIndex, sampleIndex);
        in.skip(storedBytes);
    } else {
        in.read(raw, storedBytes);
    }
    if (s.bits == 8) {
        for (std::size_t k = 0; k < length; ++k)
            data[k] = static_cast<int16_t>(static_cast<uint16_t>(narrow[k] << 8));
        std::free(narrow);
    } else {
        for (std::size_t k = 0; k < length; ++k)
            data[k] = static_cast<int16_t>(static_cast<uint16_t>(raw[2 * k] | raw[2 * k + 1] << 8));
    }
    s.bits = 16;
    // The slack after the sample was part of the raw bytes only for a callback that wrote
    // past its byte count; it must be zero.
    std::memset(data + length, 0, SAMPLE_SLACK * sizeof(int16_t));
    if (!song->sampleLoadCallback) {
        uint16_t sum = 0;
        for (std::size_t k = 0; k < length; ++k) {
            sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(data[k]));
            data[k] = static_cast<int16_t>(sum);
        }
    }
    const uint32_t loopEnd = s.loopStart + s.loopLength;
    if (s.loopMode == LOOP_PINGPONG) {
        data[loopEnd] = data[loopEnd - 1];
        if (s.loopStart == 0) data[-1] = data[0];
    } else if (s.loopMode == LOOP_FORWARD) {
        data[loopEnd] = data[s.loopStart];
        if (s.loopStart == 0) data[-1] = data[loopEnd - 1];
    }
    s.data = data;
    ++report.samplesWithData;
    return true;
}

// An instrument's header and its sample headers, up to where its sample data begins. The
// tracker holds 16 samples in an instrument: of an instrument with more, the first 16 are
// kept and the headers of the rest are read past. Of an instrument beyond the 128 that cells
// can name (`instrument` null) every header is read past, so that what follows is read from
// where it lies. Returns the bytes of sample data of the samples not kept, which
// readInstrumentSamples skips after the data of the kept ones; -1 when memory runs out.
int64_t readInstrumentHeader(Source& in, Instrument* instrument, int32_t index) {
    Instrument passed = {};
    const bool kept = instrument != nullptr;
    if (!kept) instrument = &passed;
    const int64_t start = in.tell();
    // The fixed part of an instrument's header is 29 bytes: the least an instrument takes,
    // and all that is counted of one that lies wholly past the end.
    if (start >= in.size) {
        if (kept && !in.lost) ++report.instrumentsShort;
        in.seekTo(start + 29);
        return 0;
    }
    const uint32_t headerSize = in.u32();
    in.skip(23);
    const uint16_t sampleCount = in.u16();
    if (in.cutBefore(start + headerSize) && headerSize > BELIEVABLE_HEADER_BYTES) {
        report.damagedInstrument = index + 1;
        damage(in, DamagedField::INSTRUMENT_HEADER_SIZE, headerSize, headerSize);
        return 0;
    }
    const int64_t headersNeed = headerSize + SAMPLE_HEADER_BYTES * sampleCount;
    if (sampleCount > INSTRUMENT_SAMPLES && in.cutBefore(start + headersNeed)) {
        report.damagedInstrument = index + 1;
        damage(in, DamagedField::SAMPLE_COUNT, sampleCount, headersNeed);
        return 0;
    }
    if (sampleCount == 0) {
        if (kept && in.cutBefore(start + std::max<int64_t>(headerSize, 29)))
            ++report.instrumentsShort;
        in.seekTo(start + headerSize);
        return 0;
    }

    in.u32(); // sample header size: every sample header is 40 bytes
    in.read(instrument->sampleMap, SAMPLE_MAP_NOTES);
    readEnvelope(in, instrument->volumeEnvelope);
    readEnvelope(in, instrument->panEnvelope);
    instrument->volumePointCount = in.u8();
    instrument->panPointCount = in.u8();
    instrument->volumeSustain = in.u8();
    instrument->volumeLoopStart = in.u8();
    instrument->volumeLoopEnd = in.u8();
    instrument->panSustain = in.u8();
    instrument->panLoopStart = in.u8();
    instrument->panLoopEnd = in.u8();
    instrument->volumeType = in.u8();
    instrument->panType = in.u8();
    instrument->vibratoType = in.u8();
    instrument->vibratoSweep = in.u8();
    instrument->vibratoDepth = in.u8();
    instrument->vibratoRate = in.u8();
    // Doubled, the largest file values would wrap to a fade of nothing or almost nothing.
    const uint16_t fadeout = in.u16();
    if (kept && fadeout > MAX_FILE_FADEOUT) {
        ++report.fadeoutsClamped;
        report.mostFadeout = std::max(report.mostFadeout, fadeout);
    }
    instrument->fadeout = static_cast<uint16_t>(std::min(fadeout, MAX_FILE_FADEOUT) * 2);
    normaliseEnvelope(instrument->volumePointCount, instrument->volumeSustain,
                      instrument->volumeLoopStart, instrument->volumeLoopEnd,
                      instrument->volumeType);
    normaliseEnvelope(instrument->panPointCount, instrument->panSustain, instrument->panLoopStart,
                      instrument->panLoopEnd, instrument->panType);
    if (instrument->vibratoType > 3) instrument->vibratoType = 0;
    in.seekTo(start + headerSize);

    const int32_t keep = kept ? std::min<int32_t>(sampleCount, INSTRUMENT_SAMPLES) : 0;
    for (int32_t j = 0; j < keep; ++j) {
        auto* sample = allocateZeroed<Sample>(1);
        if (!sample) {
            refuse("out of memory");
            return -1;
        }
        instrument->samples[j] = sample;
        instrument->sampleCount = j + 1;
        readSampleHeader(in, *sample);
    }
    int64_t skipped = 0;
    if (kept && sampleCount > keep) {
        ++report.instrumentsOverSamples;
        report.samplesSkipped += sampleCount - keep;
        report.mostSamples = std::max<int32_t>(report.mostSamples, sampleCount);
    }
    for (int32_t j = keep; j < sampleCount; ++j) {
        Sample other = {};
        readSampleHeader(in, other);
        const int64_t bytes = static_cast<int64_t>(other.length) * (other.bits / 8);
        if (bytes > BELIEVABLE_SAMPLE_BYTES && bytes > in.left()) {
            report.damagedInstrument = index + 1;
            report.damagedSample = j + 1;
            damage(in, DamagedField::SAMPLE_LENGTH, bytes, bytes);
            return 0;
        }
        skipped += bytes;
    }
    // Its own header or those of its samples cut off.
    if (kept && (in.cutBefore(in.tell()) || in.cutBefore(start + 29))) ++report.instrumentsShort;
    return skipped;
}

// Reads past the headers of instruments `from` to `to` (those past the 128 kept), unless they
// could not even begin in the rest of the file, which makes the count damaged. Returns the
// bytes of their sample data.
int64_t passInstruments(Source& in, int32_t from, int32_t to) {
    if (to <= from) return 0;
    const int64_t least = int64_t(to - from) * 29;
    if (in.cutBefore(in.tell() + least)) {
        damage(in, DamagedField::INSTRUMENT_COUNT, to, least);
        return 0;
    }
    int64_t data = 0;
    for (int32_t i = from; i < to; ++i)
        data += readInstrumentHeader(in, nullptr, i);
    return data;
}

// The data of an instrument's kept samples, then past that of the ones it does not keep.
bool readInstrumentSamples(Source& in, Song* song, int32_t index, int64_t skipped) {
    Instrument& instrument = song->instruments[index];
    for (int32_t j = 0; j < instrument.sampleCount; ++j) {
        Sample& sample = *instrument.samples[j];
        if (sample.length == 0) {
            normaliseLoop(sample);
            sample.bits = 16;
            continue;
        }
        if (!readSampleData(in, song, sample, index, j)) return false;
    }
    in.skip(skipped);
    return true;
}

// One stored pattern: its header, whose own length says where the packed cells begin, then
// exactly its packed size of cell data. Cells the data does not reach are empty, and bytes
// after the last cell are skipped, so the next pattern is read from where this one ends
// whatever the two sizes say. Of a pattern longer than the tracker's 256 rows the first 256
// are kept.
bool readPattern(Source& in, Song* song, int32_t index, bool byteRows) {
    const int64_t start = in.tell();
    const uint32_t headerLength = in.u32();
    in.u8(); // packing type
    int32_t rows = byteRows ? in.u8() + 1 : in.u16();
    const uint16_t packedSize = in.u16();
    const int64_t dataStart = start + std::max<int64_t>(headerLength, byteRows ? 8 : 9);
    const int64_t end = dataStart + packedSize;
    if (in.cutBefore(dataStart) && headerLength > BELIEVABLE_HEADER_BYTES) {
        report.damagedPattern = index;
        damage(in, DamagedField::PATTERN_HEADER_LENGTH, headerLength, headerLength);
    }
    // A packed cell takes at most 6 bytes: more than all of them can, running past the end of
    // the file, is a damaged size rather than a cut. The cells that are there are read first.
    const int64_t mostPacked = int64_t(rows) * song->channelCount * 6;
    const bool packedDamaged = in.cutBefore(end) && packedSize > mostPacked;
    if (in.cutBefore(end) && !packedDamaged) ++report.patternsShort;
    if (rows > MAX_PATTERN_ROWS) {
        ++report.patternsOverRows;
        report.mostRows = std::max(report.mostRows, rows);
        rows = MAX_PATTERN_ROWS;
    }
    // A pattern of 0 rows plays as one empty row.
    const bool empty = rows == 0;
    if (empty) rows = 1;
    Pattern& pattern = song->patterns[index];
    if (!allocateCells(pattern, rows, song->channelCount)) return refuse("out of memory");
    in.seekTo(dataStart);
    if (packedSize > 0 && !empty && song->channelCount > 0) {
        uint8_t* packed = allocateZeroed<uint8_t>(packedSize);
        if (!packed) return refuse("out of memory");
        // Of a damaged size only the bytes that are there: the rest is not missing, only wrong.
        in.read(packed, packedDamaged
                            ? static_cast<int32_t>(std::min<int64_t>(packedSize, in.left()))
                            : packedSize);
        PackedCells cells{packed, packedSize};
        const int32_t count = rows * song->channelCount;
        for (int32_t c = 0; c < count && !cells.done(); ++c)
            readCell(cells, pattern.data[c]);
        std::free(packed);
    }
    if (packedDamaged) {
        report.damagedPattern = index;
        damage(in, DamagedField::PATTERN_PACKED_SIZE, packedSize, mostPacked);
    }
    in.seekTo(end);
    return true;
}

} // namespace

void releaseSong(Song* song) {
    if (!song) return;
    if (song->instruments) {
        for (int32_t i = 0; i < song->instrumentCount; ++i) {
            Instrument& instrument = song->instruments[i];
            for (int32_t j = 0; j < instrument.sampleCount && j < INSTRUMENT_SAMPLES; ++j) {
                Sample* sample = instrument.samples[j];
                if (!sample || sample == &dummySample) continue;
                if (sample->data) std::free(sample->data - SAMPLE_LEAD);
                std::free(sample);
            }
        }
        std::free(song->instruments);
    }
    if (song->patterns) {
        for (int32_t p = 0; p < song->patternCount; ++p)
            std::free(song->patterns[p].data);
        std::free(song->patterns);
    }
    std::free(song);
}

bool readModule(Song* song, SongFile* file) {
    loadError = "";
    Source in{file, measure(file)};
    report = LoadReport{};

    static const char signature[17] = {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', ' ',
                                       'M', 'o', 'd', 'u', 'l', 'e', ':', ' '};
    char head[17] = {};
    in.seekTo(0);
    in.read(head, 17);
    if (std::memcmp(head, signature, 17) != 0) return refuse("wrong signature");
    // Up to its size field, the header is the same in every file.
    if (in.size < 64) {
        static char cut[64];
        std::snprintf(cut, sizeof cut, "the header itself is cut short at %d bytes",
                      static_cast<int>(in.size));
        return refuse(cut);
    }

    song->defaultGlobalVolume = 64;

    in.seekTo(58);
    report.version = in.u16();
    const uint32_t headerSize = in.u32();
    uint16_t songLength = in.u16();
    uint16_t restartPosition = in.u16();
    const uint16_t channelCount = in.u16();
    const uint16_t storedPatterns = in.u16();
    const uint16_t storedInstruments = in.u16();
    song->flags = static_cast<int16_t>(in.u16());
    const uint16_t defaultSpeed = in.u16();
    const uint16_t defaultBpm = in.u16();
    in.read(song->orderTable, MAX_ORDERS);
    // The order table is read whole; only the bytes of the header's own size belong to it.
    in.furthest = std::min<int64_t>(in.furthest, 60 + std::max<int64_t>(headerSize, 20));
    report.storedPatterns = storedPatterns;
    report.songLength = songLength;
    report.instrumentCount = storedInstruments;
    report.defaultSpeed = defaultSpeed;
    report.defaultBpm = defaultBpm;

    if (60 + static_cast<int64_t>(headerSize) > in.size)
        return refuse("the header size points past the end of the file");
    if (channelCount > MAX_SONG_CHANNELS) return refuse("more than 32 channels");
    if (songLength == 0) return refuse("the order table is empty");
    if (storedPatterns > 256) return refuse("more than 256 patterns");
    // Limits that can be clamped without losing anything a player could reach: the order
    // table has 256 entries, a restart past the end restarts at the beginning, cells name
    // instruments 1..128 only, and the tempo stays where the tempo effect can put it.
    songLength = std::min<uint16_t>(songLength, MAX_ORDERS);
    if (restartPosition >= songLength) restartPosition = 0;
    const uint16_t instrumentCount = std::min<uint16_t>(storedInstruments, MAX_INSTRUMENTS);
    song->songLength = static_cast<int16_t>(songLength);
    song->restartPosition = static_cast<int16_t>(restartPosition);
    song->channelCount = static_cast<int16_t>(channelCount);
    song->instrumentCount = static_cast<int16_t>(instrumentCount);
    song->defaultSpeed = static_cast<int16_t>(std::min<uint16_t>(defaultSpeed, 255));
    song->defaultBpm = static_cast<int16_t>(std::clamp<uint16_t>(defaultBpm, 1, 255));
    in.seekTo(60 + static_cast<int64_t>(headerSize));

    int32_t highest = 0;
    for (int32_t i = 0; i < songLength; ++i)
        highest = std::max<int32_t>(highest, song->orderTable[i]);
    song->usedPatternCount = highest + 1;
    song->patternCount = std::max<int32_t>(storedPatterns, song->usedPatternCount);
    song->patterns = allocateZeroed<Pattern>(static_cast<std::size_t>(song->patternCount));
    if (!song->patterns) return refuse("out of memory");

    // Files of format 1.02 and 1.03 hold the instrument and sample headers before the
    // patterns and the data of all samples after them; 1.02 stores a pattern's row count in
    // one byte, less one. Every other version is read in the layout of 1.04.
    const bool oldLayout = report.version == 0x0102 || report.version == 0x0103;
    const bool byteRows = report.version == 0x0102;
    if (instrumentCount > 0) {
        song->instruments = allocateZeroed<Instrument>(instrumentCount);
        if (!song->instruments) return refuse("out of memory");
        for (int32_t i = 0; i < instrumentCount; ++i)
            for (Sample*& slot : song->instruments[i].samples)
                slot = &dummySample;
    }
    // Of the instruments past the 128 that cells can name, the older layout holds the headers
    // before the patterns and the data after all the rest: they are read past, so that the
    // patterns are read from where they lie. In the layout of 1.04 they end the file.
    int64_t skipped[MAX_INSTRUMENTS] = {};
    int64_t passedData = 0;
    if (oldLayout) {
        for (int32_t i = 0; i < instrumentCount; ++i)
            if ((skipped[i] = readInstrumentHeader(in, &song->instruments[i], i)) < 0) return false;
        passedData = passInstruments(in, instrumentCount, storedInstruments);
    }
    for (int32_t p = 0; p < storedPatterns; ++p)
        if (!readPattern(in, song, p, byteRows)) return false;
    for (int32_t p = storedPatterns; p < song->usedPatternCount; ++p)
        if (!allocateCells(song->patterns[p], 64, channelCount)) return refuse("out of memory");

    for (int32_t i = 0; i < instrumentCount; ++i) {
        if (!oldLayout && (skipped[i] = readInstrumentHeader(in, &song->instruments[i], i)) < 0)
            return false;
        if (!readInstrumentSamples(in, song, i, skipped[i])) return false;
    }
    in.skip(passedData);
    report.bytesMissing = in.missing();
    return true;
}

Song* loadSong(const char* name, SampleLoadCallback callback) {
    loadError = "";
    Song* song = allocateZeroed<Song>(1);
    if (!song) {
        refuse("out of memory");
        return nullptr;
    }
    SongFile* file = songFileOpen(name);
    if (!file) {
        std::free(song);
        refuse("cannot open the module");
        return nullptr;
    }
    song->sampleLoadCallback = callback;
    const bool ok = readModule(song, file);
    songFileClose(file);
    if (!ok) {
        // Never played, so nothing is to be stopped: release it without touching playback.
        releaseSong(song);
        return nullptr;
    }
    return song;
}

Song* loadSongFromMemory(const uint8_t* bytes, int32_t size, SampleLoadCallback callback) {
    setMemoryBlock(bytes, size);
    setFileCallbacks(memoryOpen, memoryClose, memoryRead, memorySeek, memoryTell);
    return loadSong("module", callback);
}

const LoadReport& lastLoadReport() {
    return report;
}

const char* lastLoadError() {
    return loadError;
}
