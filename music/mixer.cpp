// Voice stepping, loops and gain ramps: the voice mixer.
//
// Each voice is mixed in runs: stretches of frames inside which neither the loop boundary nor
// the end of a gain ramp falls. Both are turned into frame counts before a run starts, so the
// inner loops test nothing but the frame count. The loader guarantees what the inner loops
// read: SAMPLE_SLACK zero values after the data and the guard value at the loop end, so the
// interpolation can always read one sample ahead, and a defined value at data[-1], where a
// position a hair below a loop start of 0 lands.
#include "music/mixer.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "music/mixer_kernels.h"
#include "music/song.h"
#include "music/voice.h"

Voice voices[VOICE_COUNT];

namespace {

using mixer::addFrame;
using mixer::scaledSampleAt;

// Which kernels run (a MixerKernels value): -1 until the first mix asks the processor.
std::atomic<int> kernelChoice{-1};

// 1/255 as a single-precision constant (0.003921568859368563): gain 255 is exactly 1.0.
constexpr float INV_255 = 1.0f / 255.0f;
// 2^-31: the weight of one unit of the fraction's bits 31..1.
constexpr double FRACTION_UNIT = 1.0 / 2147483648.0;
// Distances of 2^24 samples or more (2^56 units of 2^-32) are out of reach of one run.
constexpr uint64_t FAR_DISTANCE = uint64_t(1) << 56;
// The lowest fraction bit is dropped before every step.
constexpr uint64_t STEP_MASK = ~uint64_t(1);

// A gain x 256 (voice.h) on the scale where gain 255 is 1.0: gain x (1/256) x (1/255) rounded
// to single precision. The product of the exact operands gain x (1/256) and 1/255 fits a
// double, so one single-precision multiplication rounds it the same way; done in float it
// also survives optimisers that drop a float rounding between two doubles.
inline float gainOf(int32_t gain256) {
    return float(gain256) * (1.0f / 256.0f) * INV_255;
}

// The change of a gain per frame of a ramp that takes a gain difference (x 256) over the frames
// whose reciprocal is given, on the scale where gain 255 is 1.0, in single precision. The long
// ramps of gains that glide over a tick have tiny steps: those are held to whole multiples of
// 2^-50, so that every running sum of a ramp stays exact in double precision (gains are
// multiples of 2^-40 below 2) and the vector kernels, which take the gains in closed form, play
// the same bits as the running sum. The steps of the short ramps are left as they are: all lie
// above 2^-26, where a float is such a multiple already.
inline float rampStep(int32_t difference, double reciprocal) {
    if (difference == 0) return 0.0f;
    const double exact = difference * (1.0 / 256.0) * double(INV_255) * reciprocal;
    const float step = float(exact);
    if (std::fabs(step) >= 0x1p-26f) return step;
    return float(std::ldexp(std::nearbyint(std::ldexp(exact, 50)), -50));
}

inline uint64_t advance(uint64_t p, uint64_t step, bool backward) {
    p &= STEP_MASK;
    return backward ? p - step : p + step;
}

#if (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
// Two frames of the accumulation area at once: four floats, widened to four doubles. The same
// IEEE operations as the scalar code, so the results are the same bit for bit. (Not on Windows,
// where GCC does not keep the stack aligned for 32-byte vectors.)
#define MIXER_VECTORS 1
typedef float Float4 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
#endif

// After the first frame of a run the step is a plain addition: the fraction's lowest bit,
// dropped before every step, has the parity of the step from then on, so dropping it takes
// away 1 on every frame when the step is odd and nothing when it is even.
inline uint64_t steadyStep(uint64_t step, bool backward) {
    if ((step & 1) == 0) return step;
    return backward ? step + 1 : step - 1;
}

// The position after `frames` frames, as the mixing loops leave it, in closed form.
inline uint64_t skipFrames(int32_t frames, uint64_t p, uint64_t step, bool backward) {
    if (frames <= 0) return p;
    p = advance(p, step, backward);
    const uint64_t rest = uint64_t(frames - 1) * steadyStep(step, backward);
    return backward ? p - rest : p + rest;
}

// `frames` frames at constant gains (already scaled by 2^-31), two per iteration. Returns the
// position after them.
template <bool BACKWARD>
uint64_t mixConstant(float* out, int32_t frames, uint64_t p, uint64_t step, const int16_t* data,
                     double gainLeft, double gainRight, MixerKernels kernels) {
    if (frames <= 0) return p;
#ifdef MIXER_AVX2
    if (kernels == MixerKernels::Avx512) {
        return mixer::mixConstantAvx512<BACKWARD>(out, frames, p, advance(p, step, BACKWARD),
                                                  steadyStep(step, BACKWARD), data, gainLeft,
                                                  gainRight);
    }
#endif
    addFrame(out, double(scaledSampleAt(data, p)), gainLeft, gainRight);
    p = advance(p, step, BACKWARD);
    out += 2;
    --frames;
    const uint64_t steady = steadyStep(step, BACKWARD);
#ifdef MIXER_AVX2
    if (kernels == MixerKernels::Avx2) {
        return mixer::mixConstantAvx2<BACKWARD>(out, frames, p, steady, data, gainLeft, gainRight);
    }
#else
    (void)kernels;
#endif
#ifdef MIXER_VECTORS
    const Double4 gains = {gainLeft, gainRight, gainLeft, gainRight};
#endif
    int32_t pairs = frames >> 1;
    while (pairs-- > 0) {
        const double s0 = double(scaledSampleAt(data, p));
        p = BACKWARD ? p - steady : p + steady;
        const double s1 = double(scaledSampleAt(data, p));
        p = BACKWARD ? p - steady : p + steady;
#ifdef MIXER_VECTORS
        Float4 area;
        std::memcpy(&area, out, sizeof area);
        const Double4 samples = {s0, s0, s1, s1};
        const Double4 contribution = samples * gains;
        const Double4 sum = __builtin_convertvector(area, Double4) + contribution;
        area = __builtin_convertvector(sum, Float4);
        std::memcpy(out, &area, sizeof area);
#else
        addFrame(out, s0, gainLeft, gainRight);
        addFrame(out + 2, s1, gainLeft, gainRight);
#endif
        out += 4;
    }
    if (frames & 1) {
        addFrame(out, double(scaledSampleAt(data, p)), gainLeft, gainRight);
        p = BACKWARD ? p - steady : p + steady;
    }
    return p;
}

// `frames` frames with gains that change by a constant step per frame; the running gains (scaled
// by 2^-31) are kept in double precision and handed back.
template <bool BACKWARD>
uint64_t mixRamp(float* out, int32_t frames, uint64_t p, uint64_t step, const int16_t* data,
                 double& gainLeft, double& gainRight, double deltaLeft, double deltaRight,
                 MixerKernels kernels) {
#ifdef MIXER_AVX2
    if (kernels != MixerKernels::Baseline && frames > 0) {
        // The first frame drops the fraction's lowest bit before its step; the kernels take
        // the steady step from then on, and the gains in closed form.
        const uint64_t steady = steadyStep(step, BACKWARD);
        if (kernels == MixerKernels::Avx512) {
            p = mixer::mixRampAvx512<BACKWARD>(out, frames, p, advance(p, step, BACKWARD), steady,
                                               data, gainLeft, gainRight, deltaLeft, deltaRight);
        } else {
            addFrame(out, double(scaledSampleAt(data, p)), gainLeft, gainRight);
            p = advance(p, step, BACKWARD);
            p = mixer::mixRampAvx2<BACKWARD>(out + 2, frames - 1, p, steady, data, gainLeft,
                                             gainRight, deltaLeft, deltaRight, 1);
        }
        gainLeft += double(frames) * deltaLeft;
        gainRight += double(frames) * deltaRight;
        return p;
    }
#else
    (void)kernels;
#endif
    double left = gainLeft;
    double right = gainRight;
    for (int32_t i = 0; i < frames; ++i) {
        addFrame(out, double(scaledSampleAt(data, p)), left, right);
        p = advance(p, step, BACKWARD);
        out += 2;
        left += deltaLeft;
        right += deltaRight;
    }
    gainLeft = left;
    gainRight = right;
    return p;
}

inline int64_t signedPosition(uint64_t p) {
    return int64_t(int32_t(uint32_t(p >> 32)));
}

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
    const uint64_t perFrame =
        distance / uint64_t(remaining) + (distance % uint64_t(remaining) != 0);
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

void mixVoice(Voice& voice, float* output, int32_t frames, int32_t framesToNextTick,
              const MixFormat& format, MixerKernels kernels) {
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
    const int32_t rampLength = format.rampLength;
    const double rampReciprocal = format.rampReciprocal;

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
            // Both gains are x 256: the difference is scaled back exactly by 1/256.
            const int32_t dl = voice.leftVolume - voice.rampLeft;
            const int32_t dr = voice.rightVolume - voice.rampRight;
            // Gains that glide take the frames left up to the next tick, the others the short
            // ramp of the output format.
            const int32_t untilTick = framesToNextTick - (frames - remaining);
            const bool glide = voice.rampOverTick && untilTick > 0 && rampLength > 0;
            const int32_t length = glide ? untilTick : rampLength;
            const double reciprocal = glide ? 1.0 / untilTick : rampReciprocal;
            voice.rampDeltaLeft = rampStep(dl, reciprocal);
            voice.rampDeltaRight = rampStep(dr, reciprocal);
            ramp = (dl != 0 || dr != 0) && length > 0;
            voice.rampCount = ramp ? length : 0;
            if (!ramp && rampLength <= 0) { // no ramp length set: gains jump
                voice.rampLeft = voice.leftVolume;
                voice.rampRight = voice.rightVolume;
            }
        }
        bool cutByRamp = false;
        if (ramp && run > voice.rampCount) {
            run = voice.rampCount;
            onBoundary = false;
            cutByRamp = true;
        }

        if (!ramp && voice.leftVolume == 0 && voice.rightVolume == 0) {
            // Silent: adding zeros changes no output value, so only the position moves, by
            // the first step and then the steady one, as the mixing loops move it.
            p = skipFrames(run, p, step, backward);
        } else if (!ramp) {
            const double gainLeft = double(gainOf(voice.leftVolume)) * FRACTION_UNIT;
            const double gainRight = double(gainOf(voice.rightVolume)) * FRACTION_UNIT;
            p = backward
                    ? mixConstant<true>(cursor, run, p, step, data, gainLeft, gainRight, kernels)
                    : mixConstant<false>(cursor, run, p, step, data, gainLeft, gainRight, kernels);
        } else {
            double gainLeft = double(gainOf(voice.rampLeft)) * FRACTION_UNIT;
            double gainRight = double(gainOf(voice.rampRight)) * FRACTION_UNIT;
            const double deltaLeft = double(voice.rampDeltaLeft) * FRACTION_UNIT;
            const double deltaRight = double(voice.rampDeltaRight) * FRACTION_UNIT;
            p = backward ? mixRamp<true>(cursor, run, p, step, data, gainLeft, gainRight, deltaLeft,
                                         deltaRight, kernels)
                         : mixRamp<false>(cursor, run, p, step, data, gainLeft, gainRight,
                                          deltaLeft, deltaRight, kernels);
            // Back from the 2^-31 scale (exact) to gain x 256 on the 0..255 scale.
            voice.rampLeft = int32_t(std::nearbyint(gainLeft * 2147483648.0 * 255.0 * 256.0));
            voice.rampRight = int32_t(std::nearbyint(gainRight * 2147483648.0 * 255.0 * 256.0));
            voice.rampCount -= run;
            if (voice.rampCount == 0) {
                voice.rampDeltaLeft = 0.0f;
                voice.rampDeltaRight = 0.0f;
                voice.rampLeft = voice.leftVolume;
                voice.rampRight = voice.rightVolume;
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

void mixVoices(float* output, int32_t frames, const MixFormat& format, int32_t framesToNextTick) {
    if (frames <= 0 || output == nullptr) return;
    const MixerKernels kernels = mixerKernels();
    for (int i = 0; i < MIXED_VOICE_COUNT; ++i) {
        if (voices[i].sample != nullptr)
            mixVoice(voices[i], output, frames, framesToNextTick, format, kernels);
    }
}

MixerKernels mixerKernels() {
    int choice = kernelChoice.load(std::memory_order_relaxed);
    if (choice < 0) {
        choice = int(mixer::avx512Available() ? MixerKernels::Avx512
                     : mixer::avx2Available() ? MixerKernels::Avx2
                                              : MixerKernels::Baseline);
        kernelChoice.store(choice, std::memory_order_relaxed);
    }
    return MixerKernels(choice);
}

bool useMixerKernels(MixerKernels kernels) {
    const bool granted = kernels == MixerKernels::Baseline ||
                         (kernels == MixerKernels::Avx2 && mixer::avx2Available()) ||
                         (kernels == MixerKernels::Avx512 && mixer::avx512Available());
    kernelChoice.store(int(granted ? kernels : MixerKernels::Baseline), std::memory_order_relaxed);
    return granted;
}

void clipToPcm16(int16_t* destination, const float* source, int32_t frames) {
    if (frames <= 0 || destination == nullptr || source == nullptr) return;
    // Adding and taking away 1.5 x 2^23 rounds a float of magnitude below 2^22 to the nearest
    // integer, ties to even (the default rounding), in plain arithmetic.
    constexpr float ROUNDER = 12582912.0f;
    const int64_t values = int64_t(frames) * 2;
    int64_t i = 0;
#ifdef MIXER_AVX2
    const MixerKernels kernels = mixerKernels();
    if (kernels == MixerKernels::Avx512) i = mixer::clipAvx512(destination, source, values);
    if (kernels != MixerKernels::Baseline)
        i += mixer::clipAvx2(destination + i, source + i, values - i);
#endif
#if defined(MIXER_VECTORS) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight values at once. After the rounding addition a value n lies in [2^23, 2^24), where
    // its bit pattern is 0x4B400000 + n: the low 16 bits are n as a 16-bit integer.
    typedef int16_t Short8 __attribute__((vector_size(16)));
    const Float4 low = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
    const Float4 high = {32767.0f, 32767.0f, 32767.0f, 32767.0f};
    const Float4 rounder = {ROUNDER, ROUNDER, ROUNDER, ROUNDER};
    for (; i + 8 <= values; i += 8) {
        Float4 a, b;
        std::memcpy(&a, source + i, sizeof a);
        std::memcpy(&b, source + i + 4, sizeof b);
        a = a > low ? a : low; // also NaN
        b = b > low ? b : low;
        a = (a < high ? a : high) + rounder;
        b = (b < high ? b : high) + rounder;
        Short8 lowHalvesA, lowHalvesB;
        std::memcpy(&lowHalvesA, &a, sizeof a);
        std::memcpy(&lowHalvesB, &b, sizeof b);
        const Short8 pcm =
            __builtin_shufflevector(lowHalvesA, lowHalvesB, 0, 2, 4, 6, 8, 10, 12, 14);
        std::memcpy(destination + i, &pcm, sizeof pcm);
    }
#endif
    for (; i < values; ++i) {
        float v = source[i];
        v = v > -32768.0f ? v : -32768.0f; // also NaN
        v = v < 32767.0f ? v : 32767.0f;
        destination[i] = int16_t(int32_t((v + ROUNDER) - ROUNDER));
    }
}
