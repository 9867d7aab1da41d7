#pragma once
// Row processing: the tick-0 work of every row. processRow reads the row's cells, latches notes
// and instruments, runs the volume column and the tick-0 part of every effect, and passes the
// row's requests (jump, break, loop, delay) to the song position. The later ticks of the row
// (tick_effects.h) reuse the row's volume column, its selection of instrument and sample and
// its record of the sounding note, for a delayed note. Mixing thread only.
#include <cstdint>

#include "music/channel.h"
#include "music/song.h"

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

// The last note that started on the channel, as EDy without a note replays it.
void rememberSoundedNote(Channel& channel);
