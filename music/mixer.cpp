// Voice stepping, loops and gain ramps: the voice mixer.
//
// Each voice is mixed in runs: stretches of frames inside which neither the loop boundary nor
// the end of a gain ramp falls. Both are turned into frame counts before a run starts, so the
// inner loops test nothing but the frame count. The loader guarantees what the inner loops
// read: SAMPLE_SLACK zero values after the data and the guard value at the loop end, so the
// interpolation can always read one sample ahead, and a defined value at data[-1], where a
// position a hair below a loop start of 0 lands.
#include "music/mixer.h"

#include <cmath>

#include "music/song.h"
#include "music/sound_output.h"
#include "music/voice.h"

Voice voices[VOICE_COUNT];

namespace {

// 1/255 as a single-precision constant (0.003921568859368563): gain 255 is exactly 1.0.
constexpr float INV_255 = 1.0f / 255.0f;
constexpr double FRACTION_UNIT = 1.0 / 2147483648.0; // 2^-31: weight of the fraction's bits 31..1
// Distances of 2^24 samples or more (2^56 units of 2^-32) are out of reach of one run.
constexpr uint64_t FAR_DISTANCE = uint64_t(1) << 56;
// The lowest fraction bit is dropped before every step.
constexpr uint64_t STEP_MASK = ~uint64_t(1);

// The interpolated sample at the 32.32 position p. Exact in double precision: the weight has
// 31 bits and the difference 17, so product and sum fit the 53-bit mantissa.
inline double sampleAt(const int16_t* data, uint64_t p) {
    const int32_t index = int32_t(uint32_t(p >> 32));
    const double weight = double(uint32_t(p) >> 1) * FRACTION_UNIT;
    const int32_t here = data[index];
    return double(here) + weight * double(data[index + 1] - here);
}

// value x scale x (1/255) rounded to single precision. The product of the exact operands
// value x scale (a power of two) and 1/255 fits a double, so one single-precision
// multiplication rounds it the same way; done in float it also survives optimisers that drop
// a float rounding between two doubles.
inline float gainOf(int32_t value, float scale = 1.0f) { return float(value) * scale * INV_255; }

inline uint64_t advance(uint64_t p, uint64_t step, bool backward) {
    p &= STEP_MASK;
    return backward ? p - step : p + step;
}

// `frames` frames at constant gains, two per iteration. Returns the position after them.
template <bool BACKWARD>
uint64_t mixConstant(float* out, int32_t frames, uint64_t p, uint64_t step, const int16_t* data,
                     double gainLeft, double gainRight) {
    int32_t pairs = frames >> 1;
    while (pairs-- > 0) {
        const double s0 = sampleAt(data, p);
        p = advance(p, step, BACKWARD);
        const double s1 = sampleAt(data, p);
        p = advance(p, step, BACKWARD);
        out[0] = float(double(out[0]) + s0 * gainLeft);
        out[1] = float(double(out[1]) + s0 * gainRight);
        out[2] = float(double(out[2]) + s1 * gainLeft);
        out[3] = float(double(out[3]) + s1 * gainRight);
        out += 4;
    }
    if (frames & 1) {
        const double s = sampleAt(data, p);
        p = advance(p, step, BACKWARD);
        out[0] = float(double(out[0]) + s * gainLeft);
        out[1] = float(double(out[1]) + s * gainRight);
    }
    return p;
}

// `frames` frames with gains that change by a constant step per frame; the running gains are
// kept in double precision and handed back.
template <bool BACKWARD>
uint64_t mixRamp(float* out, int32_t frames, uint64_t p, uint64_t step, const int16_t* data,
                 double& gainLeft, double& gainRight, double deltaLeft, double deltaRight) {
    double left = gainLeft;
    double right = gainRight;
    for (int32_t i = 0; i < frames; ++i) {
        const double s = sampleAt(data, p);
        p = advance(p, step, BACKWARD);
        out[0] = float(double(out[0]) + s * left);
        out[1] = float(double(out[1]) + s * right);
        out += 2;
        left += deltaLeft;
        right += deltaRight;
    }
    gainLeft = left;
    gainRight = right;
    return p;
}

inline int64_t signedPosition(uint64_t p) { return int64_t(int32_t(uint32_t(p >> 32))); }

inline uint64_t withPosition(uint64_t p, int64_t position) {
    return (uint64_t(uint32_t(position)) << 32) | (p & 0xFFFFFFFFu);
}

// Frames until the run reaches the boundary at distance `distance` (2^-32 units), or -1 when it
// does not within `remaining` frames. speed24 is the step in 2^-24 units.
int64_t framesToBoundary(uint64_t distance, uint64_t step, uint64_t speed24, int32_t remaining) {
    if (distance < FAR_DISTANCE) {
        const uint64_t near = distance >> 8;
        if (speed24 == 0) return near == 0 ? 0 : -1;
        const uint64_t frames = near / speed24 + (near % speed24 != 0 ? 1 : 0);
        return frames <= uint64_t(remaining) ? int64_t(frames) : -1;
    }
    // Out of reach by the rule above; but a step so large that the run would still cross the
    // boundary (and read past the data) ends the run on it instead.
    if (step == 0) return -1;
    const uint64_t perFrame = distance / uint64_t(remaining) + (distance % uint64_t(remaining) != 0);
    if (step < perFrame) return -1;
    return int64_t(distance / step + (distance % step != 0 ? 1 : 0));
}

// Ping-pong reflections at the loop ends: a reflection at the end maps P to 2 x end - 1 - P
// and turns the voice backwards, one at the start maps P to 2 x start - 1 - P and turns it
// forwards; they alternate until the position lies inside the loop. A reflection pair moves P
// by exactly twice the loop length, so whole pairs are taken off first: a step far longer than
// the loop then costs no more than a short one.
uint64_t reflect(uint64_t p, int32_t& direction, int64_t loopStart, int64_t loopEnd) {
    const int64_t startUnits = loopStart * 4294967296LL;
    const int64_t endUnits = loopEnd * 4294967296LL;
    const int64_t period = 2 * (endUnits - startUnits);
    const int64_t here = int64_t(p);
    if (direction != DIRECTION_BACKWARD) {
        const int64_t overshoot = here - endUnits;
        if (overshoot >= period) p -= uint64_t(overshoot / period * period);
        p = uint64_t(2 * endUnits - 1) - p;
        direction = DIRECTION_BACKWARD;
        while (signedPosition(p) < loopStart) {
            p = uint64_t(2 * startUnits - 1) - p;
            direction = DIRECTION_FORWARD;
            if (signedPosition(p) < loopEnd) break;
            p = uint64_t(2 * endUnits - 1) - p;
            direction = DIRECTION_BACKWARD;
        }
    } else {
        const int64_t undershoot = startUnits - here;
        if (undershoot >= period) p += uint64_t(undershoot / period * period);
        p = uint64_t(2 * startUnits - 1) - p;
        direction = DIRECTION_FORWARD;
        while (signedPosition(p) >= loopEnd) {
            p = uint64_t(2 * endUnits - 1) - p;
            direction = DIRECTION_BACKWARD;
            if (signedPosition(p) >= loopStart) break;
            p = uint64_t(2 * startUnits - 1) - p;
            direction = DIRECTION_FORWARD;
        }
    }
    return p;
}

void stopVoice(Voice& voice) {
    voice.sample = nullptr;
    voice.position = 0;
    voice.positionFraction = 0;
}

void mixVoice(Voice& voice, float* output, int32_t frames) {
    const Sample& sample = *voice.sample;
    const int16_t* data = sample.data;
    if (data == nullptr) { // nothing to play (an empty sample): the run is empty, the voice ends
        stopVoice(voice);
        return;
    }
    const uint32_t loopStart = sample.loopStart;
    const uint32_t loopLength = sample.loopLength;
    const uint32_t loopEnd = loopStart + loopLength;
    const uint64_t startUnits = uint64_t(loopStart) << 32;
    const uint64_t endUnits = uint64_t(loopEnd) << 32;
    const uint64_t step = (uint64_t(voice.speedInteger) << 32) | voice.speedFraction;
    const uint64_t speed24 = (uint64_t(voice.speedInteger) << 24) + (voice.speedFraction >> 8);
    const int32_t rampLength = soundOutput.rampLength;
    const double rampReciprocal = soundOutput.rampReciprocal;

    uint64_t p = (uint64_t(uint32_t(voice.position)) << 32) | voice.positionFraction;
    float* cursor = output;
    int32_t remaining = frames;
    while (remaining > 0) {
        const bool backward = voice.direction == DIRECTION_BACKWARD;
        // A position already at or past the boundary (the truncated step of a run that ended
        // a hair before it can carry it over) is on the boundary now, rather than a huge
        // distance away: otherwise the voice would play on beyond its data.
        const uint64_t distance = backward
                                      ? (int64_t(p) <= int64_t(startUnits) ? 0 : p - startUnits)
                                      : (int64_t(p) >= int64_t(endUnits) ? 0 : endUnits - p);
        const int64_t toBoundary = framesToBoundary(distance, step, speed24, remaining);
        bool onBoundary = toBoundary >= 0;
        int32_t run = onBoundary ? int32_t(toBoundary) : remaining;

        bool ramp;
        if (voice.rampCount > 0 && voice.leftVolume == voice.rampTargetLeft &&
            voice.rightVolume == voice.rampTargetRight) {
            ramp = true; // the ramp under way goes on
        } else {
            voice.rampTargetLeft = voice.leftVolume;
            voice.rampTargetRight = voice.rightVolume;
            const int32_t dl = voice.leftVolume - (voice.rampLeft >> 8);
            const int32_t dr = voice.rightVolume - (voice.rampRight >> 8);
            voice.rampDeltaLeft = dl != 0 ? float(dl * double(INV_255) * rampReciprocal) : 0.0f;
            voice.rampDeltaRight = dr != 0 ? float(dr * double(INV_255) * rampReciprocal) : 0.0f;
            ramp = (dl != 0 || dr != 0) && rampLength > 0;
            voice.rampCount = ramp ? rampLength : 0;
            if (!ramp && rampLength <= 0) { // no ramp length set: gains jump
                voice.rampLeft = voice.leftVolume * 256;
                voice.rampRight = voice.rightVolume * 256;
            }
        }
        bool cutByRamp = false;
        if (ramp && run > voice.rampCount) {
            run = voice.rampCount;
            onBoundary = false;
            cutByRamp = true;
        }

        if (!ramp) {
            const float gainLeft = gainOf(voice.leftVolume);
            const float gainRight = gainOf(voice.rightVolume);
            p = backward ? mixConstant<true>(cursor, run, p, step, data, gainLeft, gainRight)
                         : mixConstant<false>(cursor, run, p, step, data, gainLeft, gainRight);
        } else {
            double gainLeft = gainOf(voice.rampLeft, 1.0f / 256.0f);
            double gainRight = gainOf(voice.rampRight, 1.0f / 256.0f);
            const double deltaLeft = voice.rampDeltaLeft;
            const double deltaRight = voice.rampDeltaRight;
            p = backward ? mixRamp<true>(cursor, run, p, step, data, gainLeft, gainRight,
                                         deltaLeft, deltaRight)
                         : mixRamp<false>(cursor, run, p, step, data, gainLeft, gainRight,
                                          deltaLeft, deltaRight);
            voice.rampLeft = int32_t(std::nearbyint(gainLeft * 255.0 * 256.0));
            voice.rampRight = int32_t(std::nearbyint(gainRight * 255.0 * 256.0));
            voice.rampCount -= run;
            if (voice.rampCount == 0) {
                voice.rampDeltaLeft = 0.0f;
                voice.rampDeltaRight = 0.0f;
                voice.rampLeft = voice.leftVolume * 256;
                voice.rampRight = voice.rightVolume * 256;
            }
        }
        cursor += 2 * run;
        remaining -= run;
        if (cutByRamp || !onBoundary) continue;

        if (sample.loopMode == LOOP_FORWARD && loopLength > 0) {
            // Signed comparison: a position a hair short of a loop end lands on loopStart - 1,
            // which is -1 for a loop start of 0 and must stay there.
            int64_t position = signedPosition(p) - int64_t(loopLength);
            if (position >= int64_t(loopEnd))
                position = loopStart + (position - int64_t(loopStart)) % int64_t(loopLength);
            p = withPosition(p, position);
        } else if (sample.loopMode == LOOP_PINGPONG && loopLength > 0) {
            p = reflect(p, voice.direction, loopStart, loopEnd);
        } else {
            stopVoice(voice);
            return;
        }
    }
    voice.position = int32_t(uint32_t(p >> 32));
    voice.positionFraction = uint32_t(p);
}

} // namespace

void mixVoices(float* output, int32_t frames) {
    if (frames <= 0 || output == nullptr) return;
    for (int i = 0; i < MIXED_VOICE_COUNT; ++i) {
        if (voices[i].sample != nullptr) mixVoice(voices[i], output, frames);
    }
}

void clipToPcm16(int16_t* destination, const float* source, int32_t frames) {
    if (frames <= 0 || destination == nullptr || source == nullptr) return;
    const int64_t values = int64_t(frames) * 2;
    for (int64_t i = 0; i < values; ++i) {
        const float v = source[i];
        int32_t pcm;
        if (!(v > -32768.0f)) {
            pcm = -32768; // also NaN
        } else if (!(v < 32767.0f)) {
            pcm = 32767;
        } else {
            pcm = int32_t(std::nearbyint(v)); // the default rounding: to nearest, ties to even
        }
        destination[i] = int16_t(pcm);
    }
}
