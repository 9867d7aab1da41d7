#pragma once
// The program's window and its OpenGL context, in the steps the window object takes them,
// each reporting failure so that the caller can show the message of that step; and the
// window's events, one at a time, never blocking. Main thread only.
#include <string>

namespace platform {

struct NativeWindow;   // a window that can carry an OpenGL drawable
struct NativeDrawable; // the surface of a window that a context draws into ("device context")
struct NativeContext;  // an OpenGL rendering context

// Brings up the windowing system and registers the window class under `className`. False
// when there is no display to show a window on; a windowing system that only draws off
// screen (SDL's offscreen and dummy drivers) counts as none unless allowed below.
bool registerWindowClass(const char* className);

// Takes down what registerWindowClass brought up, once every window is gone: the display
// connection closes, and the driver writes out what it still holds (its shader cache). For a
// process that ends without a normal exit.
void closeDisplay();

// Whether the display that registerWindowClass brought up has gone away since (its server
// ended, the connection broke), with what could not be reached in *why. False where it is
// still there, or where the system cannot tell.
bool displayLost(std::string* why);

// What the program does when the display goes away while it runs (the X server ends, its
// connection breaks): nothing may touch the display again, not even to close a window, so
// `handler` gets what could not be reached and ends the process itself, never returning.
// Until one is set, and where `handler` is null, the program says "the display was lost
// (WHY)" on standard error and ends with exit code 1. Where displays do not go away, nothing
// happens.
using DisplayLostHandler = void (*)(const char* why);
void onDisplayLost(DisplayLostHandler handler);

// The capture tool draws without being seen, and may run where only an off-screen display
// exists; the show may not. Off by default.
void allowOffscreenDisplay(bool allowed);

// The system's reason for the last failure of the calls above, for the line on standard
// error that goes with the failure's message box; empty when there is none.
const char* lastWindowError();

// Prepares the next full-screen window: the display switched to width x height at colorBits
// where it really has that mode; where it has not, or only pretends to (by scaling a smaller
// picture up, which stretches it), a window over the whole desktop at the desktop's own mode,
// which the caller learns of by a Size event once the window is shown (the SDL layer). False
// when neither can be had; the display is then unchanged.
bool switchDisplayMode(int width, int height, int colorBits);

// Returns the display to the mode it had before switchDisplayMode.
void restoreDisplayMode();

// Creates the window hidden, with its outer size width x height at (x, y): a borderless
// full-screen window on the mode prepared by switchDisplayMode, or a normal decorated one.
// colorBits and depthBits choose the drawable's format; where the depth is not available a smaller
// one (24, then 16) is taken. Null on failure.
NativeWindow* createWindow(const char* title, int x, int y, int width, int height, int colorBits,
                           int depthBits, bool fullScreen);
bool destroyWindow(NativeWindow* window);

// The window's drawable, which the context draws into. Null on failure.
NativeDrawable* acquireDrawable(NativeWindow* window);
bool releaseDrawable(NativeWindow* window, NativeDrawable* drawable);

// The pixel format the drawable was created with: a non-zero index, or 0 when there is none.
int choosePixelFormat(NativeDrawable* drawable);
// Makes that format the one the next context is created for.
bool setPixelFormat(NativeDrawable* drawable, int pixelFormat);

NativeContext* createContext(NativeDrawable* drawable);
// Null for both releases the current context.
bool makeCurrent(NativeDrawable* drawable, NativeContext* context);
bool deleteContext(NativeContext* context);

// Shows the window, raises it and gives it the input focus.
void showWindow(NativeWindow* window);
void showCursor(bool visible);
bool swapBuffers(NativeDrawable* drawable);

// ---- events -----------------------------------------------------------------------------------

enum class EventType {
    KeyDown, // a key, without Alt
    KeyUp,
    SystemKeyDown, // a key while Alt is held, or Alt itself
    SystemKeyUp,
    Close,         // the close box, the window manager's close request, or Alt+F4
    Quit,          // the quit request posted by postQuit
    Size,          // the client area changed to width x height
    Activate,      // the window gained or lost focus, or was minimised or restored
    SystemCommand, // a request of the system to the window (screen saver, monitor power)
    Other,
};

enum class SystemCommand { ScreenSave, MonitorPower, Other };

struct Event {
    EventType type = EventType::Other;
    NativeWindow* window = nullptr; // the window it is addressed to, or null
    unsigned key = 0;               // virtual-key code, 0 to 255, for the key events
    int width = 0, height = 0;      // for Size
    bool minimized = false;         // for Activate: true when the window has been minimised
    SystemCommand command = SystemCommand::Other;
};

// What the program's window did with an event: handled it itself, or left it to the system's
// default handling (defaultHandling).
enum class MessageResult { Handled = 0, DefaultHandling = 1 };

// The program's window procedure (windowProc of app/gl_window.h), registered before the window
// is created. Where the system sends events straight to the window instead of queueing them
// (on Windows: size, activation, close requests, system commands), the platform calls it with
// them as they happen. The SDL layer queues every event and only stores it.
using WindowProcedure = MessageResult (*)(const Event& event);
void setWindowProcedure(WindowProcedure procedure);

// Takes the next pending event off the queue; false when there is none. Never waits.
bool pollEvent(Event* event);

// What the system does with an event that the window does not handle itself: Alt+F4 turns
// into a close request; a screen-saver or monitor power-off request is let through.
void defaultHandling(const Event& event);

// Queues a Quit event for the pump.
void postQuit();

} // namespace platform
