// The window on the web: the page's 640 x 480 canvas and its WebGL context, which keeps its
// drawing buffer between frames (the trails) and has no alpha channel (destination alpha
// reads as 1, as on the native builds). Full screen is the browser's: the page asks for it
// while the viewer answers the questions, and the display "switches" when the browser has
// granted it; the canvas keeps its 640 x 480 picture, scaled to fit at its aspect.
// Keys come from the document, taps from the page around the picture: a tap is a touch
// viewer's key and ends the show as a key does. The page shows nothing else while the show runs.
#include "platform/window.h"

#include <GL/gl.h>
#include <deque>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

namespace platform {

struct NativeWindow {
    int width = 0, height = 0;
};

// The canvas's drawing buffer.
struct NativeDrawable {};

struct NativeContext {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle = 0;
};

namespace {

const char* const CANVAS = "#canvas";
// Where taps are taken: the whole of the page while the show runs (the picture and the black
// around it, what is shown in full screen), or the canvas on a page that has nothing around
// it. Not the document: its touch listeners are passive and could not keep the browser from
// making mouse events of a tap, or scrolling.
const char* tapTarget() {
    return EM_ASM_INT({ return document.getElementById('stage') ? 1 : 0; }) ? "#stage" : CANVAS;
}

WindowProcedure windowProcedure = nullptr;
std::deque<Event> pending;
NativeWindow theWindow;
NativeDrawable theDrawable;
NativeContext theContext;
bool windowExists = false;

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* key, void*) {
    if (!windowExists || key->repeat) return EM_FALSE;
    Event event;
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    event.type = key->altKey ? (down ? EventType::SystemKeyDown : EventType::SystemKeyUp)
                             : (down ? EventType::KeyDown : EventType::KeyUp);
    event.window = &theWindow;
    event.key = key->keyCode & 0xFF;
    pending.push_back(event);
    return EM_TRUE; // the show's keys do nothing else in the page
}

// A tap, as a press and release of the space bar. The tap that answered the last question
// came before the window existed, so it never reaches the show.
EM_BOOL onTouch(int type, const EmscriptenTouchEvent*, void*) {
    if (!windowExists) return EM_FALSE;
    Event event;
    event.type = type == EMSCRIPTEN_EVENT_TOUCHSTART ? EventType::KeyDown : EventType::KeyUp;
    event.window = &theWindow;
    event.key = ' ';
    pending.push_back(event);
    return EM_TRUE; // no mouse events made up from it, no scrolling or zooming
}

} // namespace

void setWindowProcedure(WindowProcedure procedure) {
    windowProcedure = procedure;
}

void closeDisplay() {} // the class stays registered; the system takes it at the end

bool registerWindowClass(const char*) {
    return true;
}

// The canvas is always on the page.
void allowOffscreenDisplay(bool) {}

// The page's canvas stays as long as the page.
bool displayLost(std::string*) {
    return false;
}
void onDisplayLost(DisplayLostHandler) {}

const char* lastWindowError() {
    return theContext.handle < 0 ? "the browser has no WebGL for the canvas" : "";
}

bool switchDisplayMode(int, int, int) {
    return EM_ASM_INT({ return document.fullscreenElement ? 1 : 0; }) != 0;
}

void restoreDisplayMode() {
    EM_ASM({
        if (document.fullscreenElement && document.exitFullscreen)
            document.exitFullscreen().catch(function(){});
    });
}

NativeWindow* createWindow(const char* title, int, int, int width, int height, int, int, bool) {
    if (windowExists) return nullptr;
    EM_ASM({ document.title = UTF8ToString($0); }, title);
    emscripten_set_canvas_element_size(CANVAS, width, height);
    theWindow.width = width;
    theWindow.height = height;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, onKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, onKey);
    emscripten_set_touchstart_callback(tapTarget(), nullptr, EM_FALSE, onTouch);
    emscripten_set_touchend_callback(tapTarget(), nullptr, EM_FALSE, onTouch);
    windowExists = true;
    return &theWindow;
}

bool destroyWindow(NativeWindow* window) {
    if (window != &theWindow || !windowExists) return false;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, nullptr);
    emscripten_set_touchstart_callback(tapTarget(), nullptr, EM_FALSE, nullptr);
    emscripten_set_touchend_callback(tapTarget(), nullptr, EM_FALSE, nullptr);
    windowExists = false;
    pending.clear();
    return true;
}

NativeDrawable* acquireDrawable(NativeWindow* window) {
    return window ? &theDrawable : nullptr;
}
bool releaseDrawable(NativeWindow* window, NativeDrawable* drawable) {
    return window && drawable == &theDrawable;
}
int choosePixelFormat(NativeDrawable* drawable) {
    return drawable ? 1 : 0;
}
bool setPixelFormat(NativeDrawable* drawable, int pixelFormat) {
    return drawable && pixelFormat == 1;
}

NativeContext* createContext(NativeDrawable* drawable) {
    if (!drawable) return nullptr;
    if (theContext.handle == 0) {
        EmscriptenWebGLContextAttributes attributes;
        emscripten_webgl_init_context_attributes(&attributes);
        attributes.alpha = EM_FALSE;
        attributes.depth = EM_TRUE;
        attributes.stencil = EM_FALSE;
        attributes.antialias = EM_FALSE; // as the native framebuffers: one sample a pixel
        attributes.preserveDrawingBuffer = EM_TRUE;
        attributes.majorVersion = 1;
        attributes.minorVersion = 0;
        // A browser without WebGL may not even have its names (WebKit's has no
        // WebGLRenderingContext, and asking for a context would throw): no context then.
        const bool hasWebGl =
            EM_ASM_INT({ return typeof WebGLRenderingContext == 'undefined' ? 0 : 1; }) != 0;
        theContext.handle = hasWebGl ? emscripten_webgl_create_context(CANVAS, &attributes) : 0;
        if (theContext.handle <= 0) theContext.handle = -1;
    }
    return theContext.handle > 0 ? &theContext : nullptr;
}

bool makeCurrent(NativeDrawable*, NativeContext* context) {
    if (!context) return true; // releasing: WebGL keeps one context per canvas anyway
    return emscripten_webgl_make_context_current(context->handle) == EMSCRIPTEN_RESULT_SUCCESS;
}

// The context stays with its canvas (the last picture stays on the page); it is reused when
// the show starts again.
bool deleteContext(NativeContext* context) {
    return context == &theContext;
}

void showWindow(NativeWindow*) {
    EM_ASM({
        var canvas = document.getElementById('canvas');
        canvas.style.visibility = 'visible';
        canvas.focus();
    });
}

void showCursor(bool visible) {
    EM_ASM({ document.getElementById('canvas').style.cursor = $0 ? 'auto' : 'none'; }, visible);
}

// The browser shows the drawing buffer when the frame's callback returns.
bool swapBuffers(NativeDrawable* drawable) {
    return drawable == &theDrawable;
}

bool pollEvent(Event* event) {
    if (pending.empty()) return false;
    *event = pending.front();
    pending.pop_front();
    return true;
}

void defaultHandling(const Event& event) {
    // Alt+F4 belongs to the browser; the window's close request is the page's own ending.
    (void)event;
}

void postQuit() {
    Event event;
    event.type = EventType::Quit;
    pending.push_back(event);
}

} // namespace platform
