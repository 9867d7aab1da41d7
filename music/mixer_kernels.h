#pragma once
// The mixer's inner loops that more than one kernel shares: the exact interpolation, one frame
// added to the accumulation area, the 4-wide AVX2 kernels (mixer_avx2.cpp) and the 8-wide
// AVX-512 kernels (mixer_avx512.cpp). The vector kernels exist in x86-64 builds other than
// Windows (where GCC does not keep the stack aligned for 32-byte vectors) and run only on
// processors that have the instructions; they perform the same IEEE operations on the same
// values as the baseline loops, so the results are the same bit for bit. Frame 0 of a run,
// which drops the fraction's lowest bit before its step, stays with the caller of the AVX2
// kernels, which take the steady step of the frames after it; the AVX-512 kernels take frame 0
// too, in a lane of its own.
#include <cstdint>

#if defined(__x86_64__) && !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#define MIXER_AVX2 1
#define MIXER_AVX512 1
#endif

namespace mixer {

// The interpolated sample at the 32.32 position p, times 2^31, as an exact integer:
// s = data[i] + w x (data[i + 1] - data[i]) with the weight w = (fraction >> 1) x 2^-31, so
// s x 2^31 = data[i] x 2^31 + (fraction >> 1) x difference, below 2^48 in magnitude. Mixing
// multiplies it by gains scaled by 2^-31: scaling by a power of two is exact, so the products
// and sums round exactly as s x gain would.
inline int64_t scaledSampleAt(const int16_t* data, uint64_t p) {
    const int32_t index = int32_t(uint32_t(p >> 32));
    const int64_t here = data[index];
    const int64_t difference = int64_t(data[index + 1]) - here;
    return here * 2147483648LL + int64_t(uint32_t(p) >> 1) * difference;
}

inline void addFrame(float* out, double scaled, double gainLeft, double gainRight) {
    out[0] = float(double(out[0]) + scaled * gainLeft);
    out[1] = float(double(out[1]) + scaled * gainRight);
}

// True when this build has the AVX2 kernels and the processor runs them; checked once.
bool avx2Available();

// `frames` frames at constant gains (scaled by 2^-31), the position moving by `steady` per
// frame (backwards when BACKWARD). Returns the position after them.
template <bool BACKWARD>
uint64_t mixConstantAvx2(float* out, int32_t frames, uint64_t p, uint64_t steady,
                         const int16_t* data, double gainLeft, double gainRight);

// `frames` frames of a gain ramp: frame j of them plays at gain + (first + j) x delta, which is
// exactly the running sum the baseline loop keeps (gains and steps are floats scaled by powers
// of two, and every partial sum is a multiple of the smallest step far below 2^53 of them).
template <bool BACKWARD>
uint64_t mixRampAvx2(float* out, int32_t frames, uint64_t p, uint64_t steady, const int16_t* data,
                     double gainLeft, double gainRight, double deltaLeft, double deltaRight,
                     int32_t first);

// True when this build has the AVX-512 kernels and the processor runs them (AVX-512 F, BW, DQ
// and VL); checked once.
bool avx512Available();

// The same as mixConstantAvx2 and mixRampAvx2, eight frames at a time, and from frame 0 of
// the run on: frame 0 at p0, frame k > 0 at p1 + (k - 1) x steady (p1 is where frame 0's
// step, which drops the fraction's lowest bit, leads), frame j of a ramp at gain + j x delta.
// Return the position after the last frame.
template <bool BACKWARD>
uint64_t mixConstantAvx512(float* out, int32_t frames, uint64_t p0, uint64_t p1, uint64_t steady,
                           const int16_t* data, double gainLeft, double gainRight);
template <bool BACKWARD>
uint64_t mixRampAvx512(float* out, int32_t frames, uint64_t p0, uint64_t p1, uint64_t steady,
                       const int16_t* data, double gainLeft, double gainRight, double deltaLeft,
                       double deltaRight);

// Clips and rounds the first values of source to 16 bits, sixteen at a time, as clipToPcm16
// does; returns how many it did (a multiple of 16), the caller does the rest.
int64_t clipAvx2(int16_t* destination, const float* source, int64_t values);
// The same, thirty-two at a time.
int64_t clipAvx512(int16_t* destination, const float* source, int64_t values);

} // namespace mixer
