#pragma once
// Row processing: the tick-0 work of every row. processRow reads the row's cells, latches notes
// and instruments, runs the volume column and the tick-0 part of every effect, and passes the
// row's requests (jump, break, loop, delay) to the song position. The later ticks of the row
// (tick_effects.h) reuse the row's volume column, its selection of instrument and sample and
// its record of the sounding note, for a delayed note. Mixing thread only.
#include <cstdint>

#include "music/channel.h"
#include "music/song.h"

// The highest note a sample can play (A#9, 0-based), its relative note included.
constexpr std::int32_t HIGHEST_NOTE = 118;

// The tick-0 work of row `row` of pattern orderTable[order] for every channel.
void processRow(Song* song);

// The tick-0 meaning of a non-zero volume-column byte.
void applyVolumeColumn(Channel& channel, std::uint8_t value);

// The instrument and sample a channel plays on this tick: dummyInstrument for an instrument
// number at or beyond instrumentCount, dummySample for an empty slot or a note outside the
// sample map.
struct Selection {
    const Instrument* instrument;
    Sample* sample;
};
Selection selectInstrument(const Song* song, const Channel& channel);

// Releases the key: the envelopes pass their sustain points and the fade-out starts; an
// instrument without volume envelope falls silent (its volume becomes 0).
void releaseKey(Channel& channel, const Instrument& instrument);

// A key-off in a cell's note place (=== or K00), on tick 0 or on the tick of its delay:
// releases the key; with an instrument number the volume and panning of `sample`, the one
// playing, come back.
void playKeyOff(Channel& channel, const Instrument& instrument, const Sample& sample,
                bool withInstrument);

// The cell's volume-column byte as it applies to the cell: a key-off ignores set-panning.
std::uint8_t volumeColumnOf(const Cell& cell, bool keyOff);

// The last note that started on the channel, as EDy without a note replays it.
void rememberSoundedNote(Channel& channel);
