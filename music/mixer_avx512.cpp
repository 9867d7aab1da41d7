// The 8-wide AVX-512 mixing kernels, chosen at run time before the AVX2 ones. Eight frames per
// iteration, one frame per 64-bit lane: each frame's sample pair is broadcast from memory into
// its own lane under a mask (no gather instructions), the interpolation is exact in 64-bit
// integer lanes and converted to double exactly, then the same multiplications, additions
// and roundings to single precision as the baseline loops. The last frames of a run, fewer
// than eight, take the same path under masks. Nothing is fused: the library is built with
// contraction off, and the kernels multiply and add with separate instructions. The clipping
// to 16 bits, thirty-two values at a time, is here too.
#include "music/mixer_kernels.h"

#ifdef MIXER_AVX512

#include <immintrin.h>

#include <cstring>

// GCC 12 takes the deliberately undefined vectors inside its own AVX-512 intrinsics for
// uninitialised variables once they are inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace mixer {

namespace {

// Bits of 1.5 x 2^52: added to an integer below 2^51 in magnitude, the sum read as a double is
// 1.5 x 2^52 plus that integer, exactly.
constexpr long long EXACT_CONVERSION_BITS = 0x4338000000000000LL;

#define AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))
#define AVX512_INLINE                                                                              \
    __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"), always_inline)) inline

template <bool BACKWARD> inline uint64_t stepOn(uint64_t p, uint64_t distance) {
    return BACKWARD ? p - distance : p + distance;
}

// The 4 bytes at data[p >> 32]: data[i] in the low 16 bits, data[i + 1] in the high ones.
inline int32_t pairAt(const int16_t* data, uint64_t p) {
    int32_t pair;
    std::memcpy(&pair, data + int32_t(p >> 32), sizeof pair);
    return pair;
}

// A group's lanes hold its frames 0, 4, 1, 5, 2, 6, 3, 7, so that the in-lane unpacks of the
// samples give frames 0..3 and 4..7, each value twice (left, right).
//
// Twice the scaled samples (mixer::scaledSampleAt) of the eight frames at a0..a7 (lane
// order), whose positions are also the lanes of `positions`: data[i] x 2^32 + (fraction >> 1)
// x 2 x difference, below 2^49 in magnitude, exact. Mixing multiplies them by gains scaled by
// 2^-32: the products are those of the baseline, bit for bit.
AVX512_INLINE __m512d doubledSamples(const int16_t* data, uint64_t a0, uint64_t a1, uint64_t a2,
                                     uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6,
                                     uint64_t a7, __m512i positions) {
    // Each lane: data[i], data[i + 1], data[i], data[i + 1] as 16-bit words.
    __m512i words = _mm512_set1_epi32(pairAt(data, a0));
    words = _mm512_mask_set1_epi32(words, 0x000C, pairAt(data, a1));
    words = _mm512_mask_set1_epi32(words, 0x0030, pairAt(data, a2));
    words = _mm512_mask_set1_epi32(words, 0x00C0, pairAt(data, a3));
    words = _mm512_mask_set1_epi32(words, 0x0300, pairAt(data, a4));
    words = _mm512_mask_set1_epi32(words, 0x0C00, pairAt(data, a5));
    words = _mm512_mask_set1_epi32(words, 0x3000, pairAt(data, a6));
    words = _mm512_mask_set1_epi32(words, 0xC000, pairAt(data, a7));
    // Multiplied and added in pairs of words: the low 32 bits of each lane get
    // 2 x (data[i + 1] - data[i]) (factors -2 and 2), the high 32 bits data[i] (1 and 0).
    const __m512i both = _mm512_madd_epi16(words, _mm512_set1_epi64(0x000000010002FFFELL));
    // data[i] x 2^32: the high half alone, as a signed 64-bit value.
    const __m512i here = _mm512_and_si512(both, _mm512_set1_epi64(int64_t(0xFFFFFFFF00000000ULL)));
    // fraction >> 1 (below 2^31) times the doubled difference: the 32-bit multiplication reads
    // the low half of each lane only, as a signed value.
    const __m512i weighted = _mm512_mul_epi32(_mm512_srli_epi32(positions, 1), both);
    const __m512i magic = _mm512_set1_epi64(EXACT_CONVERSION_BITS);
    const __m512i biased = _mm512_add_epi64(weighted, _mm512_add_epi64(here, magic));
    return _mm512_sub_pd(_mm512_castsi512_pd(biased), _mm512_castsi512_pd(magic));
}

// The steady step of a run and its multiples up to 7, and the offsets of the lanes' frames
// from the first frame of a group.
struct Steps {
    uint64_t times[8]; // k x steady
    __m512i lanes;     // LANE_FRAME[k] x steady in lane k
};

AVX512_INLINE Steps stepsOf(uint64_t steady) {
    Steps steps;
    for (int k = 0; k < 8; ++k) {
        uint64_t distance = uint64_t(k) * steady;
        // Kept in a scalar register: built in a vector, as compilers like to, each would have
        // to be taken out again before the first load (a few per cent of a short run).
        __asm__("" : "+r"(distance));
        steps.times[k] = distance;
    }
    steps.lanes = _mm512_mullo_epi64(_mm512_set1_epi64(int64_t(steady)),
                                     _mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7));
    return steps;
}

// The positions of the eight frames of a group from p, in lane order.
template <bool BACKWARD> AVX512_INLINE __m512i lanePositions(uint64_t p, const Steps& steps) {
    const __m512i start = _mm512_set1_epi64(int64_t(p));
    return BACKWARD ? _mm512_sub_epi64(start, steps.lanes) : _mm512_add_epi64(start, steps.lanes);
}

// Adds the samples (lane order as above) times the gains of frames 0..3 and 4..7 (left,
// right, left, right, ...) to the eight frames of the area.
AVX512_INLINE void addFrames(float* out, __m512d samples, __m512d gains0123, __m512d gains4567) {
    const __m512d frames0123 = _mm512_unpacklo_pd(samples, samples); // s0 s0 s1 s1 ... s3 s3
    const __m512d frames4567 = _mm512_unpackhi_pd(samples, samples); // s4 s4 ... s7 s7
    const __m512d low = _mm512_cvtps_pd(_mm256_loadu_ps(out));
    const __m512d high = _mm512_cvtps_pd(_mm256_loadu_ps(out + 8));
    _mm256_storeu_ps(out,
                     _mm512_cvtpd_ps(_mm512_add_pd(low, _mm512_mul_pd(frames0123, gains0123))));
    _mm256_storeu_ps(out + 8,
                     _mm512_cvtpd_ps(_mm512_add_pd(high, _mm512_mul_pd(frames4567, gains4567))));
}

// A group of eight frames: frame 0 at `first`, frame k > 0 at p + k steps (back when
// BACKWARD); `positions` holds the same in lane order. The loads take their addresses from
// scalar registers, each from p, so that only one addition a group carries over to the next.
template <bool BACKWARD>
AVX512_INLINE void mixGroup(float* out, uint64_t first, uint64_t p, __m512i positions,
                            const Steps& steps, const int16_t* data, __m512d gains0123,
                            __m512d gains4567) {
    const uint64_t* t = steps.times;
    const __m512d samples = doubledSamples(
        data, first, stepOn<BACKWARD>(p, t[4]), stepOn<BACKWARD>(p, t[1]),
        stepOn<BACKWARD>(p, t[5]), stepOn<BACKWARD>(p, t[2]), stepOn<BACKWARD>(p, t[6]),
        stepOn<BACKWARD>(p, t[3]), stepOn<BACKWARD>(p, t[7]), positions);
    addFrames(out, samples, gains0123, gains4567);
}

// The same for `count` (1..7) frames, under masks: the lanes of the missing frames read at
// `first`, which lies inside the data, and weigh by positions that are not theirs; their
// results are not stored.
template <bool BACKWARD>
AVX512_INLINE void mixPartialGroup(float* out, int32_t count, uint64_t first, uint64_t p,
                                   __m512i positions, const Steps& steps, const int16_t* data,
                                   __m512d gains0123, __m512d gains4567) {
    const uint64_t* t = steps.times;
    const auto at = [&](int frame) {
        return frame < count ? stepOn<BACKWARD>(p, t[frame]) : first;
    };
    const __m512d samples =
        doubledSamples(data, first, at(4), at(1), at(5), at(2), at(6), at(3), at(7), positions);
    const __m512d frames0123 = _mm512_unpacklo_pd(samples, samples);
    const __m512d frames4567 = _mm512_unpackhi_pd(samples, samples);
    const __mmask8 lowMask = __mmask8((1u << (2 * (count < 4 ? count : 4))) - 1);
    const __mmask8 highMask = __mmask8(count > 4 ? (1u << (2 * (count - 4))) - 1 : 0);
    const __m512d low = _mm512_cvtps_pd(_mm256_maskz_loadu_ps(lowMask, out));
    const __m512d high = _mm512_cvtps_pd(_mm256_maskz_loadu_ps(highMask, out + 8));
    _mm256_mask_storeu_ps(
        out, lowMask, _mm512_cvtpd_ps(_mm512_add_pd(low, _mm512_mul_pd(frames0123, gains0123))));
    _mm256_mask_storeu_ps(
        out + 8, highMask,
        _mm512_cvtpd_ps(_mm512_add_pd(high, _mm512_mul_pd(frames4567, gains4567))));
}

// gain + j x delta as the baseline forms it, then halved (exact) for the doubled samples.
AVX512_INLINE __m512d rampGains(__m512d base, __m512d delta, __m512d index) {
    return _mm512_mul_pd(_mm512_add_pd(base, _mm512_mul_pd(index, delta)), _mm512_set1_pd(0.5));
}

bool avx512Check() {
    __builtin_cpu_init();
    // The last values of a clipping go to the AVX2 loop.
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("avx512f") != 0 &&
           __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512dq") != 0 &&
           __builtin_cpu_supports("avx512vl") != 0;
}

// The kernels below play frame 0 of a run at p0 and the frames after it from p1 on, by the
// steady step: frame k > 0 at p1 + (k - 1) steps. p is where a frame 0 would lie on that
// course; only frame 0's own lane differs from it.
template <bool BACKWARD> AVX512_INLINE uint64_t courseStart(uint64_t p1, uint64_t steady) {
    return BACKWARD ? p1 + steady : p1 - steady;
}

template <bool BACKWARD>
AVX512_TARGET uint64_t constantKernel(float* out, int32_t frames, uint64_t p0, uint64_t p1,
                                      uint64_t steady, const int16_t* data, double gainLeft,
                                      double gainRight) {
    // Half the baseline's gains (exact): the samples here are twice the baseline's.
    const double left = gainLeft * 0.5, right = gainRight * 0.5;
    const __m512d gains = _mm512_setr_pd(left, right, left, right, left, right, left, right);
    const Steps steps = stepsOf(steady);
    const uint64_t steady8 = 8 * steady;
    uint64_t p = courseStart<BACKWARD>(p1, steady);
    __m512i positions = lanePositions<BACKWARD>(p, steps);
    const __m512i stride = _mm512_set1_epi64(int64_t(steady8));
    if (frames < 8) {
        mixPartialGroup<BACKWARD>(out, frames, p0, p,
                                  _mm512_mask_set1_epi64(positions, 0x01, int64_t(p0)), steps, data,
                                  gains, gains);
        return stepOn<BACKWARD>(p, uint64_t(frames) * steady);
    }
    mixGroup<BACKWARD>(out, p0, p, _mm512_mask_set1_epi64(positions, 0x01, int64_t(p0)), steps,
                       data, gains, gains);
    for (;;) {
        p = stepOn<BACKWARD>(p, steady8);
        positions =
            BACKWARD ? _mm512_sub_epi64(positions, stride) : _mm512_add_epi64(positions, stride);
        out += 16;
        frames -= 8;
        if (frames < 8) break;
        mixGroup<BACKWARD>(out, p, p, positions, steps, data, gains, gains);
    }
    if (frames > 0)
        mixPartialGroup<BACKWARD>(out, frames, p, p, positions, steps, data, gains, gains);
    return stepOn<BACKWARD>(p, uint64_t(frames) * steady);
}

template <bool BACKWARD>
AVX512_TARGET uint64_t rampKernel(float* out, int32_t frames, uint64_t p0, uint64_t p1,
                                  uint64_t steady, const int16_t* data, double gainLeft,
                                  double gainRight, double deltaLeft, double deltaRight) {
    const __m512d base = _mm512_setr_pd(gainLeft, gainRight, gainLeft, gainRight, gainLeft,
                                        gainRight, gainLeft, gainRight);
    const __m512d delta = _mm512_setr_pd(deltaLeft, deltaRight, deltaLeft, deltaRight, deltaLeft,
                                         deltaRight, deltaLeft, deltaRight);
    // The gains of a group's frames, left and right, formed once in closed form and then moved
    // on by 8 x delta (halved) a group: every gain + j x delta of a ramp is exact (see
    // mixer_kernels.h), so each addition is too and gives the closed form's bits.
    __m512d gains0123 = rampGains(base, delta, _mm512_setr_pd(0, 0, 1, 1, 2, 2, 3, 3));
    __m512d gains4567 = rampGains(base, delta, _mm512_setr_pd(4, 4, 5, 5, 6, 6, 7, 7));
    const __m512d step = _mm512_mul_pd(delta, _mm512_set1_pd(4.0));
    const Steps steps = stepsOf(steady);
    const uint64_t steady8 = 8 * steady;
    uint64_t p = courseStart<BACKWARD>(p1, steady);
    __m512i positions = lanePositions<BACKWARD>(p, steps);
    const __m512i stride = _mm512_set1_epi64(int64_t(steady8));
    uint64_t first = p0;
    __m512i firstPositions = _mm512_mask_set1_epi64(positions, 0x01, int64_t(p0));
    for (; frames >= 8; frames -= 8) {
        mixGroup<BACKWARD>(out, first, p, firstPositions, steps, data, gains0123, gains4567);
        p = stepOn<BACKWARD>(p, steady8);
        positions =
            BACKWARD ? _mm512_sub_epi64(positions, stride) : _mm512_add_epi64(positions, stride);
        first = p;
        firstPositions = positions;
        gains0123 = _mm512_add_pd(gains0123, step);
        gains4567 = _mm512_add_pd(gains4567, step);
        out += 16;
    }
    if (frames > 0) {
        mixPartialGroup<BACKWARD>(out, frames, first, p, firstPositions, steps, data, gains0123,
                                  gains4567);
    }
    return stepOn<BACKWARD>(p, uint64_t(frames) * steady);
}

} // namespace

AVX512_TARGET int64_t clipAvx512(int16_t* destination, const float* source, int64_t values) {
    // As the baseline: clamped to -32768..32767 (NaN to -32768: the maximum takes its second
    // operand when the first is NaN), rounded to the nearest integer, ties to even, by adding
    // 1.5 x 2^23, whose sum has the bit pattern 0x4B400000 + n; n fits 16 bits, so keeping the
    // low 16 bits of each 32 stores it.
    const __m512 low = _mm512_set1_ps(-32768.0f);
    const __m512 high = _mm512_set1_ps(32767.0f);
    const __m512 rounder = _mm512_set1_ps(12582912.0f);
    const __m512i bias = _mm512_set1_epi32(0x4B400000);
    int64_t i = 0;
    for (; i + 32 <= values; i += 32) {
        const __m512 a = _mm512_min_ps(_mm512_max_ps(_mm512_loadu_ps(source + i), low), high);
        const __m512 b = _mm512_min_ps(_mm512_max_ps(_mm512_loadu_ps(source + i + 16), low), high);
        const __m512i na = _mm512_sub_epi32(_mm512_castps_si512(_mm512_add_ps(a, rounder)), bias);
        const __m512i nb = _mm512_sub_epi32(_mm512_castps_si512(_mm512_add_ps(b, rounder)), bias);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), _mm512_cvtepi32_epi16(na));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i + 16),
                            _mm512_cvtepi32_epi16(nb));
    }
    return i;
}

bool avx512Available() {
    static const bool available = avx512Check();
    return available;
}

template <bool BACKWARD>
uint64_t mixConstantAvx512(float* out, int32_t frames, uint64_t p0, uint64_t p1, uint64_t steady,
                           const int16_t* data, double gainLeft, double gainRight) {
    return constantKernel<BACKWARD>(out, frames, p0, p1, steady, data, gainLeft, gainRight);
}

template <bool BACKWARD>
uint64_t mixRampAvx512(float* out, int32_t frames, uint64_t p0, uint64_t p1, uint64_t steady,
                       const int16_t* data, double gainLeft, double gainRight, double deltaLeft,
                       double deltaRight) {
    return rampKernel<BACKWARD>(out, frames, p0, p1, steady, data, gainLeft, gainRight, deltaLeft,
                                deltaRight);
}

template uint64_t mixConstantAvx512<false>(float*, int32_t, uint64_t, uint64_t, uint64_t,
                                           const int16_t*, double, double);
template uint64_t mixConstantAvx512<true>(float*, int32_t, uint64_t, uint64_t, uint64_t,
                                          const int16_t*, double, double);
template uint64_t mixRampAvx512<false>(float*, int32_t, uint64_t, uint64_t, uint64_t,
                                       const int16_t*, double, double, double, double);
template uint64_t mixRampAvx512<true>(float*, int32_t, uint64_t, uint64_t, uint64_t, const int16_t*,
                                      double, double, double, double);

} // namespace mixer

#else

namespace mixer {

bool avx512Available() {
    return false;
}

} // namespace mixer

#endif
