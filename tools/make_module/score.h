#pragma once
// The score: every row of the song for all twelve channels on one time line, written by
// absolute row (ten rows a second, sixteen to a bar, sixty-four to a pattern), and the small
// notations the composition uses to fill it: note names, melody lines, step patterns for
// drums, and a lead echo. At the end the time line is cut into 64-row patterns; identical
// ones are stored once and the order table names them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xm_writer.h"

namespace score {

constexpr int CHANNELS = 12;
constexpr int ROWS_PER_BEAT = 4;
constexpr int ROWS_PER_BAR = 16;
constexpr int ROWS_PER_PATTERN = 64;

// What each channel carries.
enum ChannelRole : int {
    KICK_CHANNEL = 0,
    SNARE_CHANNEL = 1,
    HATS_CHANNEL = 2,
    BASS_CHANNEL = 3,
    PAD_CHANNEL = 4, // 4, 5 and 6: three chord tones
    LEAD_CHANNEL = 7,
    ECHO_CHANNEL = 8, // the lead three rows later, quieter, on the other side
    ARP_CHANNEL = 9,
    FX_CHANNEL = 10,  // risers, crashes, noise sweeps
    BELL_CHANNEL = 11 // bell accents and the counter-melody
};

inline int barRow(int bar, int row = 0) {
    return bar * ROWS_PER_BAR + row;
}
inline int patternRow(int pattern, int row = 0) {
    return pattern * ROWS_PER_PATTERN + row;
}

struct Score {
    int rows;
    std::vector<xm::Cell> cells; // rows x CHANNELS
    explicit Score(int patterns);
    xm::Cell& at(int row, int channel);
    const xm::Cell& at(int row, int channel) const;
};

// File note number of a name in tracker spelling: "C-4", "G#3" (C-0 .. B-7), "===" key off.
uint8_t note(const std::string& name);
uint8_t transpose(uint8_t note, int semitones);

// Effect number of an effect letter: '0'..'9', then 'A'..'Z'.
uint8_t effectNumber(char letter);
// Volume-column byte that sets the volume (0..64).
inline uint8_t setVolume(int v) {
    return uint8_t(0x10 + (v < 0 ? 0 : (v > 64 ? 64 : v)));
}
// Volume-column byte that sets the panning (0..15, times 16).
inline uint8_t setPan(int y) {
    return uint8_t(0xC0 | (y & 15));
}

void putNote(Score& s, int row, int channel, uint8_t note, uint8_t instrument, uint8_t volume = 0);
void putEffect(Score& s, int row, int channel, char letter, uint8_t param);
void putVolume(Score& s, int row, int channel, uint8_t volumeColumn);
void keyOff(Score& s, int row, int channel);

// Volume-column tone portamento at full speed: the new pitch without a restart. The slide
// covers 15 semitones a tick, so every legato move of the score (7 semitones at most) has
// arrived by the row's second tick.
constexpr uint8_t LEGATO = 0xFF;

// The note sounding on a channel just before `row` (the last one started there and not keyed
// off), or 0.
uint8_t soundingNote(const Score& s, int row, int channel);

// A melody line: blank-separated tokens "[prefix]NOTE:ROWS[suffix]", played one after the
// other from the start row. NOTE is a note name, "---" for a rest (key-off at its start) or
// "..." for a tie (the previous note goes on). Prefixes: '/' slides into the note with tone
// portamento, '&' changes pitch without restarting (volume-column tone portamento), '^'
// scoops into the note (fine slide down on its first row, back up on the next). Suffixes on
// the held rows after the note's first: '~' vibrato, '>' fade, '~>' vibrato and fade, '*'
// tremor stutter, '!' an accented start. A legato voice plays every note that follows a
// sounding one as with '&'.
struct Voice {
    int channel;
    uint8_t instrument;
    int transpose = 0;
    int volume = -1;            // volume set on every note start; -1 keeps the sample's
    int accentVolume = 64;      // for '!'
    uint8_t vibrato = 0x62;     // 4xy: speed 6, depth 2
    uint8_t portamento = 0x10;  // 3xx speed
    uint8_t fade = 0x02;        // Axy / 6xy slide
    uint8_t tremor = 0x11;      // Txy
    bool columnVibrato = false; // '~' from the volume column (speed, then depth) instead of 4xy
    bool legato = false;
};
// Returns the row after the line.
int melody(Score& s, const Voice& v, int startRow, const std::string& line);

// A step pattern: one character per row from the start row; '.' leaves the row alone and
// every other character is turned into a cell by `cellFor`.
void steps(Score& s, int channel, int startRow, const std::string& pattern,
           const std::function<xm::Cell(char)>& cellFor);

// Copies the lead rows [from, to) of channel `source` onto channel `target`, `delay` rows
// later, at `volume` (0..64). Every note start with an instrument gets the volume and its
// side: with `pingPong` false, effect 8xx puts it at `pan`; with `pingPong` true the volume
// column puts it at `pan` / 16 and at the mirror side by turns, and the volume goes in Cxx.
// Slides, vibrato and key-offs follow as they are.
void echo(Score& s, int source, int target, int from, int to, int delay, int volume, uint8_t pan,
          bool pingPong);

// Cuts the time line into patterns; identical patterns are stored once. Fills `orders`.
std::vector<xm::Pattern> cutPatterns(const Score& s, std::vector<uint8_t>& orders);

} // namespace score
