// The 4-wide AVX2 mixing kernels, chosen at run time. Four frames per iteration: their four
// positions in scalar registers, each frame's sample pair by one 8-byte load into every lane,
// blended into its own (no gather instructions, which are slow on the processors this runs
// on; blends run on more execution ports than shuffles), the interpolation exact in
// 64-bit integer lanes and converted to double exactly, then the same multiplications,
// additions and roundings to single precision as the baseline loops. Nothing is fused: the
// library is built with contraction off, and the kernels multiply and add with separate
// instructions.
#include "music/mixer_kernels.h"

#ifdef MIXER_AVX2

#include <immintrin.h>

#include <cstring>

namespace mixer {

namespace {

// Bits of 1.5 x 2^52: added to an integer below 2^51 in magnitude, the sum read as a double is
// 1.5 x 2^52 plus that integer, exactly.
constexpr long long EXACT_CONVERSION_BITS = 0x4338000000000000LL;

// Helpers inlined into the kernels, which share their instruction set.
#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// The 8 bytes at data[p >> 32] in every 64-bit lane: one load that fills the lanes.
AVX2_INLINE __m256i wordsAt(const int16_t* data, uint64_t p) {
    long long eight;
    std::memcpy(&eight, data + int32_t(p >> 32), sizeof eight);
    return _mm256_set1_epi64x(eight);
}

// The scaled samples (mixer::scaledSampleAt) of four frames, in the lane order frame 0, 2,
// 1, 3 (so that each 128-bit half spreads to the two frames of one half of the area with
// in-lane shuffles), with the positions p0..p3 in scalar registers for the loads and in the
// 64-bit lanes of `positions`, in that same order, for the weights. Each load takes 8 bytes
// at data[i], of which data[i] and data[i + 1] count: the loader's slack after the data
// covers the other two.
AVX2_INLINE __m256d scaledSamples(const int16_t* data, uint64_t p0, uint64_t p1, uint64_t p2,
                                  uint64_t p3, __m256i positions) {
    // Each lane: data[i] in bits 0..15, data[i + 1] in bits 16..31 of its low 32-bit half.
    const __m256i ac = _mm256_blend_epi32(wordsAt(data, p0), wordsAt(data, p2), 0x0C); // a c . .
    const __m256i bd = _mm256_blend_epi32(wordsAt(data, p1), wordsAt(data, p3), 0xC0); // . . b d
    const __m256i words = _mm256_blend_epi32(ac, bd, 0xF0);
    // Multiplied and added in pairs of 16-bit words, each lane's low 32 bits give data[i]
    // (times 1, data[i + 1] times 0) and data[i + 1] - data[i] (times -1 and 1), exactly;
    // the two words of the high half count 0. The 32-bit multiplications below read the low
    // half of each 64-bit lane only, as a signed value.
    const __m256i here = _mm256_madd_epi16(words, _mm256_set1_epi64x(0x00000001));
    const __m256i difference = _mm256_madd_epi16(words, _mm256_set1_epi64x(0x0001FFFF));
    const __m256i weights = _mm256_srli_epi32(positions, 1); // fraction >> 1, below 2^31
    // data[i] x 2^31, as data[i] x -2^31 taken away (2^31 is no signed 32-bit factor).
    const __m256i minusHere31 = _mm256_mul_epi32(here, _mm256_set1_epi64x(0x80000000));
    const __m256i scaled = _mm256_sub_epi64(_mm256_mul_epi32(weights, difference), minusHere31);
    const __m256i magic = _mm256_set1_epi64x(EXACT_CONVERSION_BITS);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(scaled, magic)),
                         _mm256_castsi256_pd(magic));
}

// Adds samples (lanes: frames 0, 2, 1, 3) times the gains of frames 0 and 1 (gains01: left,
// right, left, right) and of frames 2 and 3 to eight floats of the area.
AVX2_INLINE void addFrames(float* out, __m256d samples, __m256d gains01, __m256d gains23) {
    const __m256d low = _mm256_cvtps_pd(_mm_loadu_ps(out));
    const __m256d high = _mm256_cvtps_pd(_mm_loadu_ps(out + 4));
    const __m256d s01 = _mm256_unpacklo_pd(samples, samples); // s0 s0 s1 s1
    const __m256d s23 = _mm256_unpackhi_pd(samples, samples); // s2 s2 s3 s3
    _mm_storeu_ps(out, _mm256_cvtpd_ps(_mm256_add_pd(low, _mm256_mul_pd(s01, gains01))));
    _mm_storeu_ps(out + 4, _mm256_cvtpd_ps(_mm256_add_pd(high, _mm256_mul_pd(s23, gains23))));
}

template <bool BACKWARD> inline uint64_t stepOn(uint64_t p, uint64_t steady) {
    return BACKWARD ? p - steady : p + steady;
}

// The positions of four frames in a row, one per 64-bit lane, in the order 0, 2, 1, 3.
template <bool BACKWARD> AVX2_INLINE __m256i lanePositions(uint64_t p, uint64_t steady) {
    const uint64_t p1 = stepOn<BACKWARD>(p, steady);
    const uint64_t p2 = stepOn<BACKWARD>(p1, steady);
    return _mm256_setr_epi64x(int64_t(p), int64_t(p2), int64_t(p1),
                              int64_t(stepOn<BACKWARD>(p2, steady)));
}

bool avx2Check() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

template <bool BACKWARD>
__attribute__((target("avx2"))) uint64_t constantKernel(float* out, int32_t frames, uint64_t p,
                                                        uint64_t steady, const int16_t* data,
                                                        double gainLeft, double gainRight) {
    const __m256d gains = _mm256_setr_pd(gainLeft, gainRight, gainLeft, gainRight);
    __m256i positions = lanePositions<BACKWARD>(p, steady);
    const uint64_t steady2 = 2 * steady, steady3 = 3 * steady, steady4 = 4 * steady;
    const __m256i stride = _mm256_set1_epi64x(int64_t(steady4));
    for (; frames >= 4; frames -= 4) {
        // Each from p, so that only one addition a group carries over to the next.
        const uint64_t p1 = stepOn<BACKWARD>(p, steady);
        const uint64_t p2 = stepOn<BACKWARD>(p, steady2);
        const uint64_t p3 = stepOn<BACKWARD>(p, steady3);
        addFrames(out, scaledSamples(data, p, p1, p2, p3, positions), gains, gains);
        p = stepOn<BACKWARD>(p, steady4);
        positions =
            BACKWARD ? _mm256_sub_epi64(positions, stride) : _mm256_add_epi64(positions, stride);
        out += 8;
    }
    for (; frames > 0; --frames) {
        addFrame(out, double(scaledSampleAt(data, p)), gainLeft, gainRight);
        p = stepOn<BACKWARD>(p, steady);
        out += 2;
    }
    return p;
}

template <bool BACKWARD>
__attribute__((target("avx2"))) uint64_t
rampKernel(float* out, int32_t frames, uint64_t p, uint64_t steady, const int16_t* data,
           double gainLeft, double gainRight, double deltaLeft, double deltaRight, int32_t first) {
    const __m256d base = _mm256_setr_pd(gainLeft, gainRight, gainLeft, gainRight);
    const __m256d delta = _mm256_setr_pd(deltaLeft, deltaRight, deltaLeft, deltaRight);
    __m256i positions = lanePositions<BACKWARD>(p, steady);
    const uint64_t steady2 = 2 * steady, steady3 = 3 * steady, steady4 = 4 * steady;
    const __m256i stride = _mm256_set1_epi64x(int64_t(steady4));
    int32_t j = first;
    // The gains of frames j to j + 3, left and right: gain + j x delta, formed once and then
    // moved on by 4 x delta a group. Every gain + j x delta of a ramp is exact (see
    // mixer_kernels.h), so each addition is too and gives the closed form's bits.
    __m256d gains01 = _mm256_add_pd(base, _mm256_mul_pd(_mm256_setr_pd(j, j, j + 1, j + 1), delta));
    __m256d gains23 =
        _mm256_add_pd(base, _mm256_mul_pd(_mm256_setr_pd(j + 2, j + 2, j + 3, j + 3), delta));
    const __m256d step = _mm256_mul_pd(delta, _mm256_set1_pd(4.0));
    for (; frames >= 4; frames -= 4, j += 4) {
        // Each from p, so that only one addition a group carries over to the next.
        const uint64_t p1 = stepOn<BACKWARD>(p, steady);
        const uint64_t p2 = stepOn<BACKWARD>(p, steady2);
        const uint64_t p3 = stepOn<BACKWARD>(p, steady3);
        addFrames(out, scaledSamples(data, p, p1, p2, p3, positions), gains01, gains23);
        p = stepOn<BACKWARD>(p, steady4);
        positions =
            BACKWARD ? _mm256_sub_epi64(positions, stride) : _mm256_add_epi64(positions, stride);
        gains01 = _mm256_add_pd(gains01, step);
        gains23 = _mm256_add_pd(gains23, step);
        out += 8;
    }
    for (; frames > 0; --frames, ++j) {
        addFrame(out, double(scaledSampleAt(data, p)), gainLeft + double(j) * deltaLeft,
                 gainRight + double(j) * deltaRight);
        p = stepOn<BACKWARD>(p, steady);
        out += 2;
    }
    return p;
}

} // namespace

__attribute__((target("avx2"))) int64_t clipAvx2(int16_t* destination, const float* source,
                                                 int64_t values) {
    // As the baseline: clamped to -32768..32767 (NaN to -32768: the maximum takes its second
    // operand when the first is NaN), rounded to the nearest integer, ties to even, by adding
    // 1.5 x 2^23, whose sum has the bit pattern 0x4B400000 + n.
    const __m256 low = _mm256_set1_ps(-32768.0f);
    const __m256 high = _mm256_set1_ps(32767.0f);
    const __m256 rounder = _mm256_set1_ps(12582912.0f);
    const __m256i bias = _mm256_set1_epi32(0x4B400000);
    int64_t i = 0;
    for (; i + 16 <= values; i += 16) {
        const __m256 a = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(source + i), low), high);
        const __m256 b = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(source + i + 8), low), high);
        const __m256i na = _mm256_sub_epi32(_mm256_castps_si256(_mm256_add_ps(a, rounder)), bias);
        const __m256i nb = _mm256_sub_epi32(_mm256_castps_si256(_mm256_add_ps(b, rounder)), bias);
        // The packing works within 128-bit halves: put the quarters back in order.
        const __m256i pcm = _mm256_permute4x64_epi64(_mm256_packs_epi32(na, nb), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), pcm);
    }
    return i;
}

bool avx2Available() {
    static const bool available = avx2Check();
    return available;
}

template <bool BACKWARD>
uint64_t mixConstantAvx2(float* out, int32_t frames, uint64_t p, uint64_t steady,
                         const int16_t* data, double gainLeft, double gainRight) {
    return constantKernel<BACKWARD>(out, frames, p, steady, data, gainLeft, gainRight);
}

template <bool BACKWARD>
uint64_t mixRampAvx2(float* out, int32_t frames, uint64_t p, uint64_t steady, const int16_t* data,
                     double gainLeft, double gainRight, double deltaLeft, double deltaRight,
                     int32_t first) {
    return rampKernel<BACKWARD>(out, frames, p, steady, data, gainLeft, gainRight, deltaLeft,
                                deltaRight, first);
}

template uint64_t mixConstantAvx2<false>(float*, int32_t, uint64_t, uint64_t, const int16_t*,
                                         double, double);
template uint64_t mixConstantAvx2<true>(float*, int32_t, uint64_t, uint64_t, const int16_t*, double,
                                        double);
template uint64_t mixRampAvx2<false>(float*, int32_t, uint64_t, uint64_t, const int16_t*, double,
                                     double, double, double, int32_t);
template uint64_t mixRampAvx2<true>(float*, int32_t, uint64_t, uint64_t, const int16_t*, double,
                                    double, double, double, int32_t);

} // namespace mixer

#else

namespace mixer {

bool avx2Available() {
    return false;
}

} // namespace mixer

#endif
