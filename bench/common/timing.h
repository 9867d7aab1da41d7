#pragma once
// The benchmarks' clock readings, and the median of repeated readings. Every benchmark times
// with these: the monotonic wall clock unless it names another POSIX clock (a CPU-time clock).
#include <algorithm>
#include <time.h>
#include <vector>

namespace timing {

// The clock's reading in seconds.
inline double seconds(clockid_t clock = CLOCK_MONOTONIC) {
    timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1.0e9;
}

// The monotonic clock's reading in milliseconds.
inline double nowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

// The middle value (the upper one of an even count); 0 for none.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace timing
