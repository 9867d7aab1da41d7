#pragma once
// Arithmetic that gives the same bits on every machine, so the generated module does not
// depend on the C library's transcendental functions or on the standard library's random
// distributions. Only +, -, *, / and floor are used (each exact or correctly rounded under
// IEEE double); the series are summed in a fixed order. The tool is built with floating-point
// contraction off, so no compiler fuses a multiply and an add behind our back.
#include <cmath>
#include <cstdint>

namespace exact {

constexpr double PI = 3.14159265358979323846;
constexpr double LN2 = 0.69314718055994530942;

// sin(2 pi t): reduced to a quarter turn, then a Taylor series to the 17th power (error below
// 1e-13 on the quarter turn).
inline double sineTurns(double t) {
    double x = t - std::floor(t); // 0 .. 1
    if (x >= 0.5) x -= 1.0;       // -0.5 .. 0.5
    if (x > 0.25) {
        x = 0.5 - x;
    } else if (x < -0.25) {
        x = -0.5 - x;
    }
    const double r = x * (2.0 * PI);
    const double r2 = r * r;
    double term = r;
    double sum = r;
    for (int k = 1; k <= 8; ++k) {
        term = term * -r2 / double((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

inline double cosineTurns(double t) {
    return sineTurns(t + 0.25);
}

// 2^x: the integer part exactly by scaling, the fraction by the exponential series.
inline double power2(double x) {
    const double whole = std::floor(x);
    const double y = (x - whole) * LN2; // 0 .. ln 2
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 22; ++k) {
        term = term * y / double(k);
        sum += term;
    }
    return std::ldexp(sum, int(whole));
}

inline double expE(double x) {
    return power2(x / LN2);
}

// Decay factor per sample for a level that falls to 1/e after `seconds`.
inline double decayPerSample(double seconds, double rate) {
    return expE(-1.0 / (seconds * rate));
}

// Coefficient of a one-pole low-pass at `hz`.
inline double onePole(double hz, double rate) {
    return 1.0 - expE(-2.0 * PI * hz / rate);
}

inline long roundToLong(double v) {
    return long(std::floor(v + 0.5));
}

// xorshift32 white noise, -1 .. 1, from a fixed seed.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed != 0 ? seed : 1u) {}
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(int32_t(state)) / 2147483648.0;
    }
};

} // namespace exact
