#pragma once
// The modulation steps that a row's tick 0 (row_processing.h) and its later ticks
// (tick_effects.h) both run on a channel: vibrato and its waveforms, tremolo, tremor, tone
// portamento, volume slide and multi retrigger, and the limits that keep a runaway slide in
// range. Each step changes the channel's state and marks what changed; none calls out of this
// file but to the waveforms. Mixing thread only; no allocation, no locks.
#include <cstdint>

#include "music/channel.h"

// ---- waveforms ----------------------------------------------------------------------------

// Vibrato and tremolo waveforms: 0 sine, 1 ramp, 2 square, at a position of 64 per cycle
// (-32..31). Values 0..255.
enum Waveform : std::uint8_t { WAVE_SINE, WAVE_RAMP, WAVE_SQUARE };
std::int32_t waveformValue(Waveform waveform, std::int8_t position);

// ---- pitch --------------------------------------------------------------------------------

// periodDelta from vibratoPos, vibratoDepth and the vibrato waveform; does not move
// vibratoPos (the callers do, with advanceVibrato).
void vibrato(Channel& channel);

// vibratoPos moves on by vibratoSpeed, wrapping within -32..31.
void advanceVibrato(Channel& channel);

// One tone-portamento step toward tonePortaTarget.
void tonePortamento(Channel& channel);

// Periods are kept within -PERIOD_LIMIT..PERIOD_LIMIT, far past any audible pitch (beyond
// 143,170 every period plays at the 100 Hz floor in both tables, below -9,192 a linear one
// plays at the frequency limit), so that a slide left running for hours cannot overflow.
constexpr std::int32_t PERIOD_LIMIT = 1 << 24;
inline std::int32_t limitPeriod(std::int64_t period) {
    if (period > PERIOD_LIMIT) return PERIOD_LIMIT;
    if (period < -PERIOD_LIMIT) return -PERIOD_LIMIT;
    return static_cast<std::int32_t>(period);
}

// ---- volume -------------------------------------------------------------------------------

// One tremolo step: volumeDelta from tremoloPos, then tremoloPos moves on.
void tremolo(Channel& channel);

// One tremor step, on ticks 1 and above of a row: counts the current phase down and turns
// to the other phase when it has run out (a note starts in the off phase, so the first step
// turns the channel on), and sets tremorSilent for the off phase. Tick 0 holds the state the
// last step left.
void tremor(Channel& channel);

// Keeps a channel that tremor left off silent after the tremor: `volumeSet` says whether this
// tick set the volume again (a note, an instrument, a volume command), which ends the silence.
void holdTremorSilence(Channel& channel, bool tremorRow, bool volumeSet);

// Volume slide of A, 5 and 6 from the remembered parameter: up by x, else down by y.
void volumeSlide(Channel& channel);

// Rxy on one tick: counts the tick and retriggers when the count reaches retrigInterval.
void multiRetrigger(Channel& channel);

// ---- panning ------------------------------------------------------------------------------

// One volume-column pan slide step by `by`. The slides do not clamp the channel pan
// (updateVoice clamps the final pan); beyond PAN_SLIDE_LIMIT from the centre the final pan no
// longer changes, so the slides stop there rather than run the field out of range.
constexpr std::int32_t PAN_SLIDE_LIMIT = 1 << 20;
inline void slidePan(Channel& channel, std::int32_t by) {
    std::int64_t pan = std::int64_t(channel.pan) + by;
    if (pan > PAN_SLIDE_LIMIT) pan = PAN_SLIDE_LIMIT;
    if (pan < -PAN_SLIDE_LIMIT) pan = -PAN_SLIDE_LIMIT;
    channel.pan = static_cast<std::int32_t>(pan);
    channel.changes |= CHANGE_PAN;
}
