// The system millisecond timer on Windows: timeGetTime, an unsigned 32-bit count that wraps
// after about 49.7 days.
#include "platform/timer.h"

#include "platform/win32/win_native.h"

#include <mmsystem.h>

namespace platform {
namespace {

std::uint32_t multimediaTime() {
    return static_cast<std::uint32_t>(timeGetTime());
}

} // namespace

void useSystemTimer() {
    setTimerSource(multimediaTime);
}

} // namespace platform
