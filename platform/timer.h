#pragma once
// The millisecond timer of the timeline and the frame clock: an unsigned 32-bit count that
// wraps, so callers take differences as unsigned 32-bit values. A simulated timer can be
// plugged in (the capture tool and the drawing tests drive the real show with one).
// Main thread only.
#include <cstdint>

namespace platform {

using TimerSource = std::uint32_t (*)();

std::uint32_t milliseconds();

// Installs the platform's own millisecond counter (the show's entry does this first).
// Defined by the platform layer.
void useSystemTimer();

// Replaces the timer; null goes back to the monotonic system clock.
void setTimerSource(TimerSource source);

} // namespace platform
