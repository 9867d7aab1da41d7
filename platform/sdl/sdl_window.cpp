// The window, its display mode and its OpenGL context on SDL2.
//
// SDL chooses a window's pixel format (its X visual) when the window is created, so the
// format is asked for in createWindow and read back in choosePixelFormat. Full screen is a
// real mode switch where the display has the mode: a window flagged SDL_WINDOW_FULLSCREEN on
// a display mode that the display really lists. Where it has not (an X server that lists only
// its own size, such as Xvfb), and wherever modes are only pretended (a Wayland compositor,
// and Xwayland for X programs under it, which scale a smaller picture up to the output and
// so stretch it), full screen is a window at the desktop's own size
// (SDL_WINDOW_FULLSCREEN_DESKTOP) that the show draws at that size: never stretched.
#include "platform/sdl/quiet_standard_error.h"
#include "platform/sdl/sdl_native.h"

#include "platform/process.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>

// SDL draws into the window itself: the drawable is a part of the window record.
struct platform::NativeDrawable {
    NativeWindow* window = nullptr;
};

struct platform::NativeWindow {
    SDL_Window* sdl = nullptr;
    NativeDrawable drawable;
    int colorBits = 0;
    int depthBits = 0;
    bool fullScreen = false;
    int width = 0, height = 0; // the client size the caller asked for
};

namespace platform {
namespace {

const char* const WINDOW_DATA = "invite.window";

bool modeSwitchPending = false;
bool desktopFullScreen = false; // the next full-screen window keeps the desktop's mode
SDL_DisplayMode pendingMode;
SDL_Window* fullScreenWindow = nullptr;
WindowProcedure windowProcedure = nullptr; // SDL sends nothing past the queue: kept, not called
bool offscreenAllowed = false;
Display* displayWatch = nullptr; // see registerWindowClass
DisplayLostHandler displayLostHandler = nullptr;

std::string unreachableDisplay() {
    const char* name = SDL_getenv("DISPLAY");
    return std::string("the X display ") + (name ? name : "") + " cannot be reached";
}

// Xlib's answer to a broken connection, wherever a call meets it: its own would print its
// line and exit, running the static destructors with the mixing thread still at work.
int connectionBroken(Display*) {
    const std::string why = unreachableDisplay();
    if (displayLostHandler) displayLostHandler(why.c_str());
    std::fprintf(stderr, "%s: the display was lost (%s)\n", programName(), why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

bool setFormatAttributes(int colorBits, int depthBits) {
    int channel = colorBits >= 24 ? 8 : 5;
    bool ok = SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel) == 0;
    ok = SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, colorBits >= 24 ? 8 : 6) == 0 && ok;
    ok = SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel) == 0 && ok;
    // No alpha bits: destination alpha then reads as 1, which the blend modes rely on.
    ok = SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0) == 0 && ok;
    ok = SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits) == 0 && ok;
    ok = SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0) == 0 && ok;
    ok = SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1) == 0 && ok;
    ok = SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY) ==
             0 &&
         ok;
    return ok;
}

// Wayland compositors offer no mode switch: SDL would pretend one by scaling a 640x480 picture
// up to the output. Xwayland does the same for its X clients and names its outputs
// "XWAYLAND<n>" (SDL adds the size to the name).
bool modesArePretended() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && SDL_strcmp(driver, "wayland") == 0) return true;
    const char* name = SDL_GetDisplayName(0);
    return name && SDL_strncmp(name, "XWAYLAND", 8) == 0;
}

} // namespace

void setWindowProcedure(WindowProcedure procedure) {
    windowProcedure = procedure;
}

void allowOffscreenDisplay(bool allowed) {
    offscreenAllowed = allowed;
}

const char* lastWindowError() {
    return SDL_GetError();
}

bool registerWindowClass(const char* /*className*/) {
    // SDL reads its signal hint at start-up; the program takes SIGINT and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const char* display = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    std::string where = display && *display
                            ? std::string("the X display ") + display + " cannot be reached"
                            : "DISPLAY is not set";
    if (wayland && *wayland) where += std::string(", nor the Wayland display ") + wayland;
    int failed = 0;
    {
        // The display libraries write their own lines while SDL tries them in turn; the one
        // line of the program says what came of it.
        QuietStandardError quiet;
        failed = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    if (failed != 0) {
        SDL_SetError("no display could be opened: %s (%s)", where.c_str(), SDL_GetError());
        return false;
    }
    // SDL falls back to drawing off screen where it finds no display: nobody would see the
    // show, so that counts as having no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!offscreenAllowed && driver &&
        (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0 ||
         SDL_strcmp(driver, "evdev") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (chosen && *chosen)
            SDL_SetError("no display could be opened: SDL_VIDEODRIVER=%s shows nothing on a "
                         "screen",
                         chosen);
        else
            SDL_SetError("no display could be opened: %s", where.c_str());
        return false;
    }
    // The show refuses the screen saver and monitor power-off while it runs.
    SDL_DisableScreenSaver();
    // A connection of the program's own to the X server, never used for drawing, tells later
    // whether the server is still there (displayLost): a new connection to the same name
    // might reach another server that has taken the display number since.
    if (!displayWatch && driver && SDL_strcmp(driver, "x11") == 0)
        displayWatch = XOpenDisplay(display);
    if (driver && SDL_strcmp(driver, "x11") == 0) XSetIOErrorHandler(connectionBroken);
    return true;
}

void onDisplayLost(DisplayLostHandler handler) {
    displayLostHandler = handler;
}

void closeDisplay() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (displayWatch) XCloseDisplay(displayWatch);
    displayWatch = nullptr;
}

bool displayLost(std::string* why) {
    // The server closed the watch connection when it went away: its socket then reads as
    // ended. Asked without Xlib, whose answer to a broken connection is to end the program.
    if (!displayWatch) return false;
    char byte;
    const ssize_t n = recv(ConnectionNumber(displayWatch), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)))
        return false;
    *why = unreachableDisplay();
    return true;
}

bool switchDisplayMode(int width, int height, int colorBits) {
    modeSwitchPending = false;
    desktopFullScreen = false;
    int count = modesArePretended() ? 0 : SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        if (mode.w != width || mode.h != height) continue;
        int bits = SDL_BYTESPERPIXEL(mode.format) * 8;
        if (bits != colorBits && !(colorBits == 32 && SDL_BITSPERPIXEL(mode.format) == 24))
            continue;
        pendingMode = mode;
        modeSwitchPending = true;
        return true;
    }
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return false;
    desktopFullScreen = true;
    return true;
}

void restoreDisplayMode() {
    if (fullScreenWindow) SDL_SetWindowFullscreen(fullScreenWindow, 0);
    fullScreenWindow = nullptr;
    modeSwitchPending = false;
}

NativeWindow* createWindow(const char* title, int x, int y, int width, int height, int colorBits,
                           int depthBits, bool fullScreen) {
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (fullScreen)
        flags |= desktopFullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN;
    // Made at the desktop's size and place: without a window manager nobody else would make it
    // cover the screen.
    SDL_Rect made = {x, y, width, height};
    if (fullScreen && desktopFullScreen) SDL_GetDisplayBounds(0, &made);
    SDL_Window* sdl = nullptr;
    int depth = depthBits;
    for (;;) {
        SDL_GL_ResetAttributes();
        setFormatAttributes(colorBits, depth);
        sdl = SDL_CreateWindow(title, made.x, made.y, made.w, made.h, flags);
        if (sdl || depth <= 16) break;
        depth = depth > 24 ? 24 : 16;
    }
    if (!sdl) return nullptr;
    if (fullScreen && modeSwitchPending) {
        SDL_SetWindowDisplayMode(sdl, &pendingMode);
        fullScreenWindow = sdl;
    }
    auto* window = new NativeWindow;
    window->sdl = sdl;
    window->colorBits = colorBits;
    window->depthBits = depth;
    window->fullScreen = fullScreen;
    window->width = width;
    window->height = height;
    SDL_SetWindowData(sdl, WINDOW_DATA, window);
    return window;
}

bool destroyWindow(NativeWindow* window) {
    if (!window) return false;
    if (window->sdl == fullScreenWindow) fullScreenWindow = nullptr;
    SDL_DestroyWindow(window->sdl);
    delete window;
    return true;
}

NativeDrawable* acquireDrawable(NativeWindow* window) {
    if (!window || SDL_GL_LoadLibrary(nullptr) != 0) return nullptr;
    window->drawable.window = window;
    return &window->drawable;
}

bool releaseDrawable(NativeWindow* window, NativeDrawable* drawable) {
    if (!window || drawable != &window->drawable) return false;
    SDL_GL_UnloadLibrary();
    return true;
}

int choosePixelFormat(NativeDrawable* drawable) {
    Uint32 format = SDL_GetWindowPixelFormat(drawable->window->sdl);
    if (format == SDL_PIXELFORMAT_UNKNOWN) return 0;
    return static_cast<int>(format & 0x7fffffff);
}

bool setPixelFormat(NativeDrawable* drawable, int pixelFormat) {
    if (pixelFormat == 0) return false;
    return setFormatAttributes(drawable->window->colorBits, drawable->window->depthBits);
}

NativeContext* createContext(NativeDrawable* drawable) {
    return reinterpret_cast<NativeContext*>(SDL_GL_CreateContext(drawable->window->sdl));
}

bool makeCurrent(NativeDrawable* drawable, NativeContext* context) {
    SDL_Window* sdl = drawable ? drawable->window->sdl : nullptr;
    return SDL_GL_MakeCurrent(sdl, reinterpret_cast<SDL_GLContext>(context)) == 0;
}

bool deleteContext(NativeContext* context) {
    if (!context) return false;
    SDL_GL_DeleteContext(reinterpret_cast<SDL_GLContext>(context));
    return true;
}

void showWindow(NativeWindow* window) {
    SDL_ShowWindow(window->sdl);
    SDL_RaiseWindow(window->sdl);
    SDL_SetWindowInputFocus(window->sdl);
    // A full-screen window at the desktop's size is not the size the caller set its view up
    // for, and SDL reports no change for the size it was made with: the caller hears of it as
    // of any resize.
    int w = 0, h = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
    if (w > 0 && h > 0 && (w != window->width || h != window->height)) {
        SDL_Event size = {};
        size.type = SDL_WINDOWEVENT;
        size.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        size.window.windowID = SDL_GetWindowID(window->sdl);
        size.window.data1 = w;
        size.window.data2 = h;
        SDL_PushEvent(&size);
    }
}

void showCursor(bool visible) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool swapBuffers(NativeDrawable* drawable) {
    if (!drawable) return false;
    SDL_GL_SwapWindow(drawable->window->sdl);
    return true;
}

NativeWindow* windowFromId(unsigned id) {
    SDL_Window* sdl = SDL_GetWindowFromID(id);
    return sdl ? static_cast<NativeWindow*>(SDL_GetWindowData(sdl, WINDOW_DATA)) : nullptr;
}

SDL_Window* sdlWindow(NativeWindow* window) {
    return window ? window->sdl : nullptr;
}

} // namespace platform
