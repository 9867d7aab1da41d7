#pragma once
// The program's one window with its OpenGL context (instance mainWindow). Every OpenGL call
// of the program goes to this context, on the main thread. The window keeps the previous
// image across buffer swaps, which the trails of the show rely on: where a probe at start-up
// finds that the driver does not keep the back buffer, each swap copies it around the swap.
#include "platform/window.h"

class GlWindow {
  public:
    int x = 0;
    int y = 0;
    int width = 640;
    int height = 480;
    int colorBits = 16;
    bool active = false;
    bool fullScreen = false;
    bool keys[256];        // key-down flags by virtual-key code; not reset
    char* title = nullptr; // owned copy; also the window class name
    platform::NativeDrawable* deviceContext = nullptr;
    platform::NativeContext* renderContext = nullptr;
    platform::NativeWindow* windowHandle = nullptr;
    int pixelFormat; // not reset

    // A window that is not `shown` is never put on the screen: its context draws all the
    // same (the shader warm-up draws there).
    GlWindow(const char* title, int x, int y, int width, int height, int colorBits, bool fullScreen,
             bool shown = true);
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    // True when the window and its context are up; a failed step has shown its message.
    bool create(const char* title, int x, int y, int width, int height, int colorBits,
                bool fullScreen, bool shown = true);
    void destroy();
    bool makeCurrent();
    bool swapBuffers();
    platform::NativeWindow* handle() const { return windowHandle; }
    // Viewport and projection for a client area of width x height.
    void resize(int width, int height);
    // Handled, or DefaultHandling when the event goes on to the system.
    platform::MessageResult handleMessage(const platform::Event& event);

    // The result of the construction's create.
    bool created() const { return createdOk; }

  private:
    bool createWindow();
    bool switchToFullScreen();
    bool createContext();
    void shutdown();
    void resetFields();

    bool createdOk = false;
    bool visible = true;
};

extern GlWindow* mainWindow;

// True when the last create ended because the user declined to run in a window instead of
// the full-screen mode that the display does not have: not a failure, the user's choice.
bool windowCreationDeclined();

// A failure that keeps the show from running: its line on standard error with the system's
// reason (lastWindowError, read before the box, which may fail and set a reason of its own),
// then its "ERROR" box.
void errorBox(const char* text);

// The window procedure: hands events addressed to mainWindow to it, the rest to the system.
// Always Handled: what the window leaves, the system's default handling has taken here.
platform::MessageResult windowProc(const platform::Event& event);
