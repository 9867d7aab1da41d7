#pragma once
// The sequencer: the song's tick function and everything it calls. songTick is installed as
// Song.tickFunction by the loader and called by mixBlock once per tick; on tick 0 of a row it
// runs processRow, on the other ticks processTick. Each channel's processing ends with
// autoVibrato and updateVoice, so every tick leaves every voice up to date.
//
// Everything here runs on the thread that calls mixBlock (the mixing thread, or the caller of
// playSong during the pre-fill). It never allocates, locks, throws or logs. Integer arithmetic
// truncates toward zero; envelopes are 16.16 fixed point; voice steps are 32.32.
#include <cstdint>

#include "music/channel.h"
#include "music/song.h"

// ---- voice update and pitch ---------------------------------------------------------------

// Amiga period of a 0-based note (any non-negative value) with a signed finetune.
std::int32_t amigaPeriod(std::int32_t note, std::int32_t finetune);

// Period of a note under the song's frequency table (Song.flags bit 0: linear).
std::int32_t notePeriod(const Song* song, std::uint8_t realNote, std::int8_t finetune);

// Playback frequency in Hz of period + periodDelta under the song's frequency table, before
// the 100 Hz floor of updateVoice. Linear: a positive periodDelta raises the pitch; Amiga:
// it lowers it. Out-of-range pitches (wrapped notes, runaway slides) give 0..INT32_MAX.
std::int32_t playbackFrequency(const Song* song, std::int32_t period, std::int32_t periodDelta);

// Restores a channel's per-note state (volume, panning, envelopes, fade-out, auto-vibrato,
// tremor, and vibrato and tremolo positions unless their waveform control keeps them) from
// `sample`, when a cell names an instrument or a delayed note starts.
void resetChannel(Channel& channel, const Sample& sample);

// Applies the channel's pending changes to its voice: start or stop the sample, volume and
// stereo gains, 32.32 step. `sample` is the sample selected for the channel on this tick
// (possibly &dummySample). Called once per channel per tick, after every other step.
void updateVoice(Channel& channel, const Sample* sample, const Song* song);

// Sets the song's bpm and its samplesPerTick at the song's output rate (Song::mixFormat):
// trunc((1000 / (bpm x 0.4)) x sampleRate x 0.001), at least 1. A bpm below 1 gives the tick
// length of 1 BPM. Called when a play starts and by the tempo effect.
void setBpm(Song* song, std::int32_t bpm);

// ---- row processing -----------------------------------------------------------------------

// The tick-0 work of row `row` of pattern orderTable[order] for every channel.
void processRow(Song* song);

// The tick-0 meaning of a non-zero volume-column byte.
void applyVolumeColumn(Channel& channel, std::uint8_t value);

// ---- sequencer tick and tick effects ------------------------------------------------------

// One sequencer tick: the Song's tickFunction.
void songTick(Song* song);

// The work of ticks 1 and above of a row.
void processTick(Song* song);

// One tremolo step: volumeDelta from tremoloPos, then tremoloPos moves on.
void tremolo(Channel& channel);

// One tone-portamento step toward tonePortaTarget.
void tonePortamento(Channel& channel);

// ---- envelopes, auto-vibrato and modulation steps -----------------------------------------

enum EnvelopeKind : std::uint8_t { VOLUME_ENVELOPE, PAN_ENVELOPE };

// One tick of a channel's volume or panning envelope. Callers run it only when the
// instrument's envelope type has ENVELOPE_ON and the envelope is not finished.
void stepEnvelope(Channel& channel, const Instrument& instrument, EnvelopeKind which);

// Effect Lxx: moves the volume envelope to tick `position` (0..255).
void setEnvelopePosition(Channel& channel, const Instrument& instrument, std::int32_t position);

// Adds the instrument's auto-vibrato to periodDelta; once per channel per tick.
void autoVibrato(Channel& channel, const Instrument& instrument);

// periodDelta from vibratoPos, vibratoDepth and the vibrato waveform; does not move
// vibratoPos (the callers do).
void vibrato(Channel& channel);

// One tremor step, on ticks 1 and above of a row: sets tremorSilent for the off phase and
// moves the cycle on. Tick 0 holds the state the last step left.
void tremor(Channel& channel);

// Rxy on one tick: counts the tick and retriggers when the count reaches retrigInterval.
void multiRetrigger(Channel& channel);

// The last note that started on the channel, as EDy without a note replays it.
void rememberSoundedNote(Channel& channel);

// Keeps a channel that tremor left off silent after the tremor: `volumeSet` says whether this
// tick set the volume again (a note, an instrument, a volume command), which ends the silence.
void holdTremorSilence(Channel& channel, bool tremorRow, bool volumeSet);

// Vibrato and tremolo waveforms: 0 sine, 1 ramp, 2 square, at a position of 64 per cycle
// (-32..31). Values 0..255.
enum Waveform : std::uint8_t { WAVE_SINE, WAVE_RAMP, WAVE_SQUARE };
std::int32_t waveformValue(Waveform waveform, std::int8_t position);

// ---- shared by row processing and the tick ------------------------------------------------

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

// The channelCount cells of a row, or null when the row does not exist (a pattern of 0 rows,
// a row past the pattern's end): such a row plays as empty cells.
const Cell* rowCells(const Song* song, std::int32_t order, std::int32_t row);

// The instrument and sample a channel plays on this tick: dummyInstrument for an instrument
// number at or beyond instrumentCount, dummySample for an empty slot or a note outside the
// sample map.
struct Selection {
    const Instrument* instrument;
    Sample* sample;
};
Selection selectInstrument(const Song* song, const Channel& channel);

// Periods are kept within -PERIOD_LIMIT..PERIOD_LIMIT, far past any audible pitch (beyond
// 143,170 every period plays at the 100 Hz floor in both tables, below -9,192 a linear one
// plays at the frequency limit), so that a slide left running for hours cannot overflow.
constexpr std::int32_t PERIOD_LIMIT = 1 << 24;
inline std::int32_t limitPeriod(std::int64_t period) {
    if (period > PERIOD_LIMIT) return PERIOD_LIMIT;
    if (period < -PERIOD_LIMIT) return -PERIOD_LIMIT;
    return static_cast<std::int32_t>(period);
}

// The volume-column pan slides do not clamp the channel pan (updateVoice clamps the final
// pan); beyond this distance from the centre the final pan no longer changes, so the slides
// stop there rather than run the field out of range.
constexpr std::int32_t PAN_SLIDE_LIMIT = 1 << 20;
inline std::int32_t limitPanSlide(std::int64_t pan) {
    if (pan > PAN_SLIDE_LIMIT) return PAN_SLIDE_LIMIT;
    if (pan < -PAN_SLIDE_LIMIT) return -PAN_SLIDE_LIMIT;
    return static_cast<std::int32_t>(pan);
}
