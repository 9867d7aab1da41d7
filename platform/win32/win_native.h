#pragma once
// What the Windows files of the platform layer share among themselves.
#include "platform/window.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The window record is what the window object keeps as its window handle and what the events
// name; acquireDrawable makes the drawable's record, with the window's device context, which
// the window object keeps as its "device context".
struct platform::NativeWindow {
    HWND window = nullptr;
    int colorBits = 0;
    int depthBits = 0;
};

struct platform::NativeDrawable {
    const NativeWindow* window = nullptr; // its bit depths choose the pixel format
    HDC deviceContext = nullptr;
    PIXELFORMATDESCRIPTOR descriptor = {}; // filled by choosePixelFormat, used by setPixelFormat
};

namespace platform {

// The window procedure registered with the class; it hands the sent messages that the
// program's table knows to the program's window procedure.
LRESULT CALLBACK windowMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace platform
