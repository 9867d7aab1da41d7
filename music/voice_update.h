#pragma once
// Voice update and pitch: the linear and Amiga frequency tables, the reset of a channel's
// per-note state, and updateVoice, the one path from a channel's state to its voice.
// Mixing thread only; no allocation, no locks.
#include <cstdint>

#include "music/channel.h"
#include "music/song.h"

// Amiga period of a 0-based note (any non-negative value) with a signed finetune.
std::int32_t amigaPeriod(std::int32_t note, std::int32_t finetune);

// Period of a note under the song's frequency table (Song.flags bit 0: linear).
std::int32_t notePeriod(const Song* song, std::uint8_t realNote, std::int8_t finetune);

// The note (0..TOP_NOTE in the Amiga table, any in the linear one) whose period with this
// finetune lies nearest a period; half way between two counts as the lower note.
constexpr std::int32_t TOP_NOTE = 96; // C-8, 0-based
std::int32_t noteNearest(const Song* song, std::int32_t period, std::int32_t finetune);

// The periodDelta that plays that nearest note instead of the period itself.
std::int32_t nearestNoteOffset(const Song* song, std::int32_t period, std::int32_t finetune);

// Playback frequency in Hz of period + periodDelta under the song's frequency table, before
// the 100 Hz floor of updateVoice. Linear: a positive periodDelta raises the pitch; Amiga:
// it lowers it. Out-of-range pitches (wrapped notes, runaway slides) give 0..INT32_MAX.
std::int32_t playbackFrequency(const Song* song, std::int32_t period, std::int32_t periodDelta);

// Restores a channel's per-note state (volume, panning, envelopes, fade-out, auto-vibrato,
// tremor, and vibrato and tremolo positions unless their waveform control keeps them) from
// `sample`, when a cell names an instrument or a delayed note starts.
void resetChannel(Channel& channel, const Instrument& instrument, const Sample& sample);

// Applies the channel's pending changes to its voice: start or stop the sample, volume and
// stereo gains, 32.32 step. `sample` is the sample selected for the channel on this tick
// (possibly &dummySample). Called once per channel per tick, after every other step.
void updateVoice(Channel& channel, const Sample* sample, const Song* song);
