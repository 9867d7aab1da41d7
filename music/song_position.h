#pragma once
// Where play is in the song and how it moves on: the order position and the row, the row step
// after each row (the next row, the next order position, the restart position after the last),
// what a row can ask of it (position jump, pattern break, pattern loop, pattern delay), the
// frame at which the song restarts, and the tempo that sets the length of a tick.
//
// songTick (sequencer.h) drives it; the row effects call the requests. Nothing here calls the
// row or tick effects. Mixing thread only; no allocation, no locks.
#include <cstdint>

#include "music/channel.h"
#include "music/song.h"

// ---- where play is ------------------------------------------------------------------------

// The row whose cells the ticks of the current row read. processRow records it: a pattern
// loop (E6y) moves Song.row during tick 0 to prepare the next row step, and the later ticks
// of the row must still read the cells that tick 0 read.
struct RowPosition {
    std::int32_t order;
    std::int32_t row;
};
extern RowPosition rowInPlay;

// The channels processed per row: channelCount, never more than there are channel records.
std::int32_t channelsInPlay(const Song* song);

// The pattern at an order position, or null when the order position or its table entry lies
// outside the song.
const Pattern* patternAt(const Song* song, std::int32_t order);

// The rows of the pattern at an order position; 0 where there is none.
std::int32_t patternRows(const Song* song, std::int32_t order);

// The channelCount cells of a row, or null when the row does not exist (a pattern of 0 rows,
// a row past the pattern's end): such a row plays as empty cells.
const Cell* rowCells(const Song* song, std::int32_t order, std::int32_t row);

// ---- moving on ----------------------------------------------------------------------------

// Tick 0 of a row, before its cells are read: moves to the row that is due (after a jump, a
// break or the row step) and, the first time play leaves the last order position, records the
// frame at which the song restarts (Song::restartFrame).
void enterDueRow(Song* song);

// After tick 0 of a row, as the tracker steps: the next row, or the row a pattern loop goes
// back to; past the pattern's last row, or after a jump or break, the next order position
// (the restart position after the last, also for a jump past the end) at the row the break
// or the loop named (Song::breakRow). Records the restart frame at the first row played
// again.
void planNextRow(Song* song);

// The end of every tick: counts the tick and its frames (samplesPerTick: the tempo's frames a
// tick with the fraction of a frame carried from the ticks before); after a row's last tick (the
// row lasts speed ticks plus its X6y ticks) the next is tick 0 of a repeat of the row while a
// pattern delay has one left, else of the next row.
void endTick(Song* song);

// Bxx: the next row step goes to order position `order` (the restart position past the
// song's end), at row 0 or the row a later break in the row names.
void positionJump(Song* song, std::uint8_t order);

// Dxy: the next row step goes to row 10 x + y (0 above 63) of the next order position, or of
// the position a jump in the same row (`jumped`) named.
void patternBreak(Song* song, std::uint8_t param, bool jumped);

// E6y on a channel: y = 0 marks the loop's first row; otherwise the rows from there play y
// times more. The loop's row is the next row step's break row, which a later jump or break
// of the row replaces and which stays the next pattern's first row until the order changes.
void patternLoop(Song* song, Channel& channel, std::uint8_t count);

// EEy: the row plays y times more, each repeat of speed ticks counted from 0, its tick 0 one
// more tick of the effects (Song::rowRepeat).
void delayPattern(Song* song, std::uint8_t rows);

// X6y on a channel: every play of the row (its repeats under EEy too) lasts y ticks more, the
// tick count running on past speed; the X6y of all channels of the row add up.
void addRowTicks(Song* song, std::uint8_t ticks);

// ---- tempo --------------------------------------------------------------------------------

// Sets the song's bpm and its tick length at the song's output rate (Song::mixFormat):
// 2.5 x sampleRate / bpm frames, at least 1, kept with its fraction (tickLength), which the
// ticks carry on from one to the next (endTick); samplesPerTick becomes the whole frames of
// the tick under way. A bpm below 1 gives the tick length of 1 BPM. Called when a play starts
// and by the tempo effect.
void setBpm(Song* song, std::int32_t bpm);
