#pragma once
// What the SDL files of the platform layer share among themselves.
#include "platform/window.h"

#include <SDL.h>

namespace platform {
NativeWindow* windowFromId(unsigned id);
SDL_Window* sdlWindow(NativeWindow* window);
} // namespace platform
