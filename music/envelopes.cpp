// Envelopes and auto-vibrato: the instrument's steps that run on every tick of every channel.
#include <cmath>
#include <cstdint>

#include "music/envelopes.h"

namespace {

// Envelope values are 0..64; a point above that (or a malformed segment that keeps sloping)
// is held at the top so the 16.16 value and the voice volume stay in range.
constexpr std::int32_t ENVELOPE_TOP = 64;
constexpr std::int32_t ENVELOPE_FIXED_TOP = ENVELOPE_TOP << 16;

// One envelope of an instrument and the channel's state for it.
struct EnvelopeView {
    const EnvelopePoint* points;
    std::int32_t count; // at most MAX_ENVELOPE_POINTS
    std::uint8_t sustain;
    std::uint8_t loopStart;
    std::uint8_t loopEnd;
    std::uint8_t type;
    std::int32_t& tick;
    std::int32_t& point;
    std::int32_t& fixed; // 16.16
    std::int32_t& value;
    std::int32_t& step; // 16.16 per tick
    std::uint8_t& done;
    std::uint8_t changeFlag;
};

std::int32_t pointCount(std::uint8_t count) {
    return count < MAX_ENVELOPE_POINTS ? count : MAX_ENVELOPE_POINTS;
}

EnvelopeView envelopeOf(Channel& channel, const Instrument& instrument, EnvelopeKind which) {
    if (which == VOLUME_ENVELOPE) {
        return {instrument.volumeEnvelope,
                pointCount(instrument.volumePointCount),
                instrument.volumeSustain,
                instrument.volumeLoopStart,
                instrument.volumeLoopEnd,
                instrument.volumeType,
                channel.volEnvTick,
                channel.volEnvPoint,
                channel.volEnvFixed,
                channel.volEnvValue,
                channel.volEnvStep,
                channel.volEnvDone,
                CHANGE_VOLUME};
    }
    return {instrument.panEnvelope,
            pointCount(instrument.panPointCount),
            instrument.panSustain,
            instrument.panLoopStart,
            instrument.panLoopEnd,
            instrument.panType,
            channel.panEnvTick,
            channel.panEnvPoint,
            channel.panEnvFixed,
            channel.panEnvValue,
            channel.panEnvStep,
            channel.panEnvDone,
            CHANGE_PAN};
}

std::int32_t pointValue(const EnvelopePoint& point) {
    return point.y < ENVELOPE_TOP ? point.y : ENVELOPE_TOP;
}

std::int32_t limitFixed(std::int64_t fixed) {
    if (fixed < 0) return 0;
    if (fixed > ENVELOPE_FIXED_TOP) return ENVELOPE_FIXED_TOP;
    return static_cast<std::int32_t>(fixed);
}

// 16.16 change per tick from point `from` to the next one; 0 for points on the same tick.
std::int32_t segmentStep(const EnvelopePoint& from, const EnvelopePoint& to) {
    const std::int32_t ticks = std::int32_t(to.x) - from.x;
    if (ticks == 0) return 0;
    return (pointValue(to) - pointValue(from)) * 65536 / ticks;
}

// Upper 16 bits of a 16.16 value, as a signed value.
std::int32_t wholePart(std::int32_t fixed) {
    return fixed >> 16;
}

} // namespace

void stepEnvelope(Channel& channel, const Instrument& instrument, EnvelopeKind which) {
    EnvelopeView e = envelopeOf(channel, instrument, which);
    const EnvelopePoint* p = e.points;
    const std::int32_t n = e.count;

    if (e.point >= 0 && e.point < n) {
        if (p[e.point].x == e.tick) {
            // The checks run in the order loop, last point, sustain: a loop that ends on the
            // last point never finishes, and a sustain on the loop end does not hold. A loop
            // that ends on the sustain point is a sustain loop: key-off lets the envelope run
            // on past it.
            const bool sustainLoop = (e.type & ENVELOPE_SUSTAIN) && e.sustain == e.loopEnd;
            if ((e.type & ENVELOPE_LOOP) && e.point == e.loopEnd && e.loopStart < n &&
                !(sustainLoop && channel.keyReleased)) {
                e.point = e.loopStart;
                e.tick = p[e.point].x;
            }
            if (e.point == n - 1) {
                e.value = pointValue(p[e.point]);
                e.done = 1;
                channel.changes |= e.changeFlag;
                return;
            }
            if ((e.type & ENVELOPE_SUSTAIN) && e.point == e.sustain) {
                // The tick does not advance: the envelope holds here until the key-off, whose
                // own tick moves on (and glides to the next value over the tick after it). A
                // panning envelope that has already stood here a tick stays for good, as the
                // tracker plays it: only a key-off on the tick it arrives lets it move on.
                const bool pan = which == PAN_ENVELOPE;
                const bool stays = pan && channel.panEnvHeld;
                if (!channel.keyReleased || stays) {
                    e.value = pointValue(p[e.point]);
                    if (pan) channel.panEnvHeld = 1;
                    if (channel.keyReleased) e.done = 1;
                    channel.changes |= e.changeFlag;
                    return;
                }
            }
            e.step = segmentStep(p[e.point], p[e.point + 1]);
            e.fixed = pointValue(p[e.point]) * 65536;
            e.point += 1;
        } else {
            // Points whose x does not increase are waited for while the value keeps sloping.
            e.fixed = limitFixed(std::int64_t(e.fixed) + e.step);
        }
    }
    e.value = wholePart(e.fixed);
    // Wraps rather than overflows on an envelope that waits for a point it has passed.
    e.tick = static_cast<std::int32_t>(static_cast<std::uint32_t>(e.tick) + 1u);
    channel.changes |= e.changeFlag;
}

void stepEnvelopesAndFadeOut(Channel& c, const Instrument& instrument) {
    if ((instrument.volumeType & ENVELOPE_ON) && !c.volEnvDone) {
        stepEnvelope(c, instrument, VOLUME_ENVELOPE);
    }
    if ((instrument.panType & ENVELOPE_ON) && !c.panEnvDone) {
        stepEnvelope(c, instrument, PAN_ENVELOPE);
    }
    if (c.keyReleased) {
        c.fadeoutVolume -= c.fadeoutSpeed;
        if (c.fadeoutVolume < 0) c.fadeoutVolume = 0;
        c.changes |= CHANGE_VOLUME;
    }
}

void setEnvelopePosition(Channel& channel, const Instrument& instrument, EnvelopeKind which,
                         std::int32_t position) {
    EnvelopeView e = envelopeOf(channel, instrument, which);
    const EnvelopePoint* p = e.points;
    const std::int32_t n = e.count;
    if (n < 1) return;

    // A position on the sustain point, the key held: the envelope holds there until key-off.
    if ((e.type & ENVELOPE_SUSTAIN) && !channel.keyReleased && e.sustain < n &&
        p[e.sustain].x == position) {
        e.point = e.sustain;
        e.done = 0;
        e.tick = position;
        e.value = pointValue(p[e.sustain]);
        e.fixed = e.value * 65536;
        return;
    }

    std::int32_t j = 0;
    while (j < n - 1 && position > p[j + 1].x)
        ++j;

    e.point = j;
    if (j == n - 1) {
        e.value = pointValue(p[n - 1]);
        e.done = 1;
        return;
    }
    e.done = 0;
    e.tick = position;
    e.step = segmentStep(p[j], p[j + 1]);
    e.fixed = limitFixed(std::int64_t(position - p[j].x) * e.step +
                         std::int64_t(pointValue(p[j])) * 65536);
    e.point = j + 1;
    e.value = wholePart(e.fixed);
}

void autoVibrato(Channel& channel, const Instrument& instrument) {
    // The position moves on before the waveform is read: tick k of a note reads step k + 1.
    channel.autoVibratoPos += instrument.vibratoRate;
    if (channel.autoVibratoPos > 255) channel.autoVibratoPos -= 256;
    const std::int32_t p = channel.autoVibratoPos;
    std::int32_t value = 0;
    switch (instrument.vibratoType) {
    case 0: { // sine; 0.024543688 is 2 pi / 256 as a single-precision constant. A table filled
              // by that expression on first use: every channel reads it on every tick.
        static const struct Table {
            std::int8_t values[256];
            Table() {
                for (std::int32_t i = 0; i < 256; ++i) {
                    values[i] = static_cast<std::int8_t>(std::sin(i * double(0.024543688f)) * 64.0);
                }
            }
        } sine;
        value = sine.values[p & 255];
        break;
    }
    case 1: // square
        value = p < 128 ? 64 : -64;
        break;
    case 2: // ramp down
        value = (128 - ((p + 128) % 256)) >> 1;
        break;
    case 3: // ramp up
        value = (128 - ((384 - p) % 256)) >> 1;
        break;
    default: // no defined waveform: no auto-vibrato
        break;
    }

    std::int32_t offset = value * instrument.vibratoDepth;
    // The sweep counter is used before it grows: no auto-vibrato on a note's first tick.
    if (instrument.vibratoSweep != 0) {
        offset = offset * channel.autoVibratoSweep / instrument.vibratoSweep;
    }
    channel.periodDelta += offset >> 6;

    channel.autoVibratoSweep += 1;
    if (channel.autoVibratoSweep > instrument.vibratoSweep) {
        channel.autoVibratoSweep = instrument.vibratoSweep;
    }
    // Also at depth 0: every channel's frequency is recomputed on every tick.
    channel.changes |= CHANGE_FREQUENCY;
}
