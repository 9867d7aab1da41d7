// The modulation steps shared by a row's first tick and its later ones: vibrato, tremolo,
// tremor, tone portamento, volume slide, multi retrigger, and the vibrato and tremolo
// waveforms.
#include "music/modulation.h"

#include <cmath>
#include <cstdint>

namespace {

// Rxy: the volume change of a retrigger, by x.
std::int32_t retrigVolume(std::int32_t volume, std::uint8_t kind) {
    switch (kind) {
    case 1:
        return volume - 1;
    case 2:
        return volume - 2;
    case 3:
        return volume - 4;
    case 4:
        return volume - 8;
    case 5:
        return volume - 16;
    case 6:
        return volume * 2 / 3;
    case 7:
        return volume >> 1;
    case 9:
        return volume + 1;
    case 10:
        return volume + 2;
    case 11:
        return volume + 4;
    case 12:
        return volume + 8;
    case 13:
        return volume + 16;
    case 14:
        return volume * 3 / 2;
    case 15:
        return volume * 2;
    default:
        return volume; // 8: unchanged
    }
}

} // namespace

std::int32_t waveformValue(Waveform waveform, std::int8_t position) {
    switch (waveform) {
    case WAVE_RAMP: {
        const std::uint8_t scaled = static_cast<std::uint8_t>(position * 8);
        return position >= 0 ? scaled : 255 - scaled;
    }
    case WAVE_SQUARE:
        return 255;
    case WAVE_SINE:
    default: {
        // 0.049087375 is slightly below pi / 64; the peak is 255, not 256. A table of every
        // position, filled by that expression on first use.
        static const struct Table {
            std::int32_t values[256];
            Table() {
                for (std::int32_t q = -128; q < 128; ++q) {
                    values[q + 128] =
                        static_cast<std::int32_t>(std::fabs(std::sin(q * 2 * 0.049087375)) * 256);
                }
            }
        } sine;
        return sine.values[position + 128];
    }
    }
}

void vibrato(Channel& channel) {
    static const Waveform byControl[4] = {WAVE_SINE, WAVE_RAMP, WAVE_SQUARE, WAVE_SQUARE};
    const std::int32_t value = waveformValue(byControl[channel.waveforms & 3], channel.vibratoPos);
    // A multiple of 4, at most 116.
    const std::int32_t offset = ((value * channel.vibratoDepth) >> 5) & ~3;
    channel.periodDelta = channel.vibratoPos < 0 ? offset : -offset;
    channel.changes |= CHANGE_FREQUENCY;
}

void tremor(Channel& channel) {
    // Each phase counts down the lengths that held when it began, so new lengths take over
    // at the next turn, not in the middle of a phase. Lengths never set count as 1 tick.
    if (channel.tremorCount > 0) {
        channel.tremorCount -= 1;
    } else {
        channel.tremorPhaseOn = channel.tremorPhaseOn ? 0 : 1;
        const std::uint8_t length = channel.tremorPhaseOn ? channel.tremorOn : channel.tremorOff;
        channel.tremorCount = length > 0 ? length - 1 : 0;
    }
    channel.tremorSilent = channel.tremorPhaseOn ? 0 : 1;
    if (channel.tremorSilent) channel.volumeDelta = -channel.volume;
    channel.changes |= CHANGE_VOLUME | CHANGE_JUMP; // it switches the channel on or off
}

void advanceVibrato(Channel& c) {
    c.vibratoPos = static_cast<std::int8_t>(c.vibratoPos + c.vibratoSpeed);
    if (c.vibratoPos > 31) c.vibratoPos = static_cast<std::int8_t>(c.vibratoPos - 64);
}

void holdTremorSilence(Channel& c, bool tremorRow, bool volumeSet) {
    // On a tremor row the tremor step itself decides.
    if (!c.tremorSilent || tremorRow) return;
    if (volumeSet) {
        c.tremorSilent = 0;
        return;
    }
    c.volumeDelta = -c.volume;
}

void tremolo(Channel& c) {
    // 3 is a square, as for the vibrato.
    static const Waveform byControl[4] = {WAVE_SINE, WAVE_RAMP, WAVE_SQUARE, WAVE_SQUARE};
    const Waveform waveform = byControl[(c.waveforms >> 4) & 3];
    std::int32_t value;
    if (waveform == WAVE_RAMP) {
        // The ramp takes its direction from the vibrato's half cycle, not the tremolo's own:
        // with the vibrato in its first half the tremolo ramps up through both of its halves.
        const std::int32_t step = (c.tremoloPos & 31) * 8;
        value = c.vibratoPos < 0 ? 255 - step : step;
    } else {
        value = waveformValue(waveform, c.tremoloPos);
    }
    c.volumeDelta = (value * c.tremoloDepth) >> 6;
    if (c.tremoloPos >= 0) {
        if (c.volume + c.volumeDelta > 64) c.volumeDelta = 64 - c.volume;
    } else {
        if (c.volume - c.volumeDelta < 0) c.volumeDelta = c.volume;
        c.volumeDelta = -c.volumeDelta;
    }
    c.tremoloPos = static_cast<std::int8_t>(c.tremoloPos + c.tremoloSpeed);
    if (c.tremoloPos > 31) c.tremoloPos = static_cast<std::int8_t>(c.tremoloPos - 64);
    c.changes |= CHANGE_VOLUME;
}

void tonePortamento(Channel& c) {
    if (c.tonePortaTarget == 0) return; // no tone portamento has had a note yet
    const std::int32_t speed = c.tonePortaSpeed * 4;
    // Once it has reached its target, a tone portamento that goes on without a new note
    // puts the period back on the target at once, wherever a slide has taken it since.
    if (c.tonePortaReached) c.period = c.tonePortaTarget;
    if (c.period < c.tonePortaTarget) {
        c.period = c.tonePortaTarget - c.period > speed ? c.period + speed : c.tonePortaTarget;
    } else if (c.period > c.tonePortaTarget) {
        c.period = c.period - c.tonePortaTarget > speed ? c.period - speed : c.tonePortaTarget;
    }
    if (c.period == c.tonePortaTarget) c.tonePortaReached = 1;
    c.changes |= CHANGE_FREQUENCY;
}

void volumeSlide(Channel& c) {
    const std::int32_t x = c.volumeSlide >> 4;
    const std::int32_t y = c.volumeSlide & 0x0F;
    if (x != 0) {
        c.volume += x;
        if (c.volume > 64) c.volume = 64;
    } else {
        c.volume -= y;
        if (c.volume < 0) c.volume = 0;
    }
    c.changes |= CHANGE_VOLUME;
}

void multiRetrigger(Channel& c) {
    if (c.retrigInterval == 0) return;
    c.retrigCount += 1;
    if (c.retrigCount < c.retrigInterval) return;
    c.retrigCount = 0;
    if (c.retrigVolume != 0) {
        std::int32_t volume = retrigVolume(c.volume, c.retrigVolume);
        if (volume < 0) volume = 0;
        if (volume > 64) volume = 64;
        c.volume = volume;
        c.changes |= CHANGE_VOLUME;
    }
    c.changes |= CHANGE_TRIGGER;
}
