/*
 * Reads milliseconds through one replaceable function pointer, which starts at the steady clock
 * and returns to it on null.
 */
#include "platform/timer.h"

#include <chrono>

namespace platform {
namespace {

std::uint32_t steadyMilliseconds() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    // Keeps the low 32 bits, so a count of 4294967297 comes out as 1.
    return static_cast<std::uint32_t>(ms);
}

TimerSource currentSource = steadyMilliseconds;

} // namespace

std::uint32_t milliseconds() {
    return currentSource();
}

void setTimerSource(TimerSource source) {
    currentSource = source ? source : steadyMilliseconds;
}

} // namespace platform
