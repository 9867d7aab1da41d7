// The system millisecond timer on the web: the page's monotonic clock (performance.now) as
// an unsigned 32-bit count that wraps. It keeps running in a hidden tab.
#include "platform/timer.h"

#include <cmath>
#include <emscripten/emscripten.h>

namespace platform {
namespace {

std::uint32_t pageMilliseconds() {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::floor(emscripten_get_now())));
}

} // namespace

void useSystemTimer() {
    setTimerSource(pageMilliseconds);
}

} // namespace platform
