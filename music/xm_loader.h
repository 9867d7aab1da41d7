#pragma once
// The XM reader: turns a FastTracker 2 Extended Module, read through the installed file
// operations (module_source.h), into a Song (song.h), and releases a Song that is not playing.
//
// loadSong and readModule run on the main thread before playback. A malformed module is
// refused or clamped here, so that the player never checks bounds.
#include "music/module_source.h"
#include "music/song.h"

// Opens `name` through songFileOpen, reads the module and closes it. Returns a Song owned by
// the caller (releaseSong once it no longer plays), or null when the source cannot be opened
// or the module is refused; lastLoadError() then says why. `callback` may be null.
Song* loadSong(const char* name, SampleLoadCallback callback);

// loadSong from a block of bytes that the caller keeps alive during the call: installs the
// memory operations over the block (setMemoryBlock, memoryOpen), which stay installed
// afterwards. The module renderer, the test builder and the fuzzer load through it.
Song* loadSongFromMemory(const uint8_t* bytes, int32_t size, SampleLoadCallback callback = nullptr);

// Fills a zero-filled Song from an open source. False when the module is refused; what was
// read so far stays in the Song for releaseSong to release.
bool readModule(Song* song, SongFile* file);

// Releases the song with everything it owns. The song must not be playing: stop it first
// (stopSong), or let freeSong of the show's music do both. Nothing for a null song.
void releaseSong(Song* song);

// A size field that LoadReport names as damaged.
enum class DamagedField : uint8_t {
    NONE,
    PATTERN_HEADER_LENGTH,  // damagedPattern's header length (damagedValue bytes)
    PATTERN_PACKED_SIZE,    // damagedPattern's packed size (damagedValue bytes, where its cells
                            // take at most damagedNeeds)
    INSTRUMENT_HEADER_SIZE, // damagedInstrument's header size (damagedValue bytes)
    SAMPLE_COUNT,           // damagedInstrument's sample count (damagedValue samples)
    SAMPLE_LENGTH,          // damagedSample of damagedInstrument (damagedValue bytes of data)
    INSTRUMENT_COUNT,       // the header's instrument count (damagedValue instruments), more
                            // than 128 and more than the rest of the file could begin
};

// The largest fade-out a file may give: the player takes twice it off per tick, which must fit
// the 16 bits of Instrument::fadeout. Anything larger is clamped to it, as steep a fade.
constexpr uint16_t MAX_FILE_FADEOUT = 0x7FFF;

// What the last loadSong or readModule had to do without or change to make its module
// playable: the reader fills what the file lacks with silence and clamps values rather than
// refuse, and this tells a tool where, so that it can say so. Filling it changes nothing in
// what is loaded.
struct LoadReport {
    uint16_t version = 0;         // format version from the header (0x0104 for most files)
    int32_t storedPatterns = 0;   // patterns the header says the file holds
    int32_t patternsShort = 0;    // of those, the ones the file ends before or inside
    int32_t instrumentsShort = 0; // instruments whose header the file ends before or inside
    int32_t samplesShort = 0;     // samples whose data the file ends before or inside
    int64_t bytesMissing = 0;     // bytes the file would need beyond its end to be whole, as
                                  // far as the headers it holds tell (more may be missing
                                  // where a header itself is cut off)
    int32_t patternsOverRows = 0; // patterns longer than MAX_PATTERN_ROWS: the first rows play
    int32_t mostRows = 0;         // the longest of those, as stored
    int32_t instrumentsOverSamples = 0; // instruments with more than INSTRUMENT_SAMPLES samples:
                                        // the first ones play, the others are skipped
    int32_t samplesSkipped = 0;         // the samples so skipped, over all instruments
    int32_t mostSamples = 0;            // the largest sample count of those instruments
    int32_t fadeoutsClamped = 0;        // instruments whose fade-out was above MAX_FILE_FADEOUT
    uint16_t mostFadeout = 0;           // the largest of those, as stored
    // What can sound: samples left with data, and cells with a note to play.
    int32_t samplesWithData = 0;
    int32_t notes = 0;
    // The first size field that claims more than the rest of the file holds, by more than any
    // cut could explain (a header of many kilobytes, thousands of samples or instruments, a
    // sample of hundreds of megabytes, more packed cells than a pattern's rows can take). Nothing
    // after it can be placed, so the reading stops there; the bytes missing are counted up to it.
    DamagedField damagedField = DamagedField::NONE;
    int32_t damagedPattern = 0;    // the pattern, as the order table numbers it (from 0)
    int32_t damagedInstrument = 0; // the instrument, as cells number it (from 1)
    int32_t damagedSample = 0;     // the sample of that instrument (from 1)
    int64_t damagedValue = 0;      // what the field says
    int64_t damagedNeeds = 0;      // the bytes that claim takes from where it begins
    // As the header gives them, before clamping (see song.h for what was kept).
    uint16_t songLength = 0;
    uint16_t instrumentCount = 0;
    uint16_t defaultSpeed = 0;
    uint16_t defaultBpm = 0;

    bool truncated() const { return bytesMissing > 0; }
    bool damaged() const { return damagedField != DamagedField::NONE; }
    bool canSound() const { return samplesWithData > 0 && notes > 0; }
};
const LoadReport& lastLoadReport();

// Why the last loadSong or readModule refused its module ("" after a success). The text is
// static and stays valid until the next load.
const char* lastLoadError();
