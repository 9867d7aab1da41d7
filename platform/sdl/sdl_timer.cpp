// The system millisecond timer on SDL: SDL_GetTicks, an unsigned 32-bit count that wraps.
#include "platform/timer.h"

#include <SDL.h>

namespace platform {
namespace {

std::uint32_t sdlTicks() {
    return SDL_GetTicks();
}

} // namespace

void useSystemTimer() {
    SDL_InitSubSystem(SDL_INIT_TIMER);
    setTimerSource(sdlTicks);
}

} // namespace platform
