// The window, its display mode and its OpenGL context through USER32, GDI32 and WGL.
#include "platform/win32/win_native.h"

#include <string>

namespace platform {
namespace {

std::string windowError;

} // namespace

// Windows always has its desktop to show a window on.
void allowOffscreenDisplay(bool) {}

// The desktop a Windows program runs on does not go away under it.
bool displayLost(std::string*) {
    return false;
}
void onDisplayLost(DisplayLostHandler) {}

// The system's text for the calling thread's last error code.
const char* lastWindowError() {
    DWORD code = GetLastError();
    if (code == 0) return "";
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, text, sizeof text, nullptr);
    while (length > 0 &&
           (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' '))
        text[--length] = '\0';
    windowError = length > 0 ? text : "error " + std::to_string(code);
    return windowError.c_str();
}

void closeDisplay() {} // the class stays registered; the system takes it at the end

bool registerWindowClass(const char* className) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = windowMessages;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_WINLOGO));
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNSHADOW + 1));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className;
    if (RegisterClassA(&windowClass) != 0) return true;
    // The class is never unregistered, so a window made again in the same run finds it there.
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool switchDisplayMode(int width, int height, int colorBits) {
    DEVMODEA mode;
    ZeroMemory(&mode, sizeof mode);
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(colorBits);
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT; // no refresh rate asked for
    return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

// Back to the mode stored in the registry, the one before the switch.
void restoreDisplayMode() {
    ChangeDisplaySettingsA(nullptr, 0);
}

NativeWindow* createWindow(const char* title, int x, int y, int width, int height, int colorBits,
                           int depthBits, bool fullScreen) {
    DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    DWORD extendedStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
    if (fullScreen) {
        style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        extendedStyle = WS_EX_APPWINDOW;
    }
    // Hidden, and width x height is its outer size: no adjustment for the frame.
    HWND window = CreateWindowExA(extendedStyle, title, title, style, x, y, width, height, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) return nullptr;
    auto* record = new NativeWindow;
    record->window = window;
    record->colorBits = colorBits;
    record->depthBits = depthBits;
    // From now on the window procedure can name the window in its events.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
    return record;
}

bool destroyWindow(NativeWindow* window) {
    if (!window) return false;
    bool destroyed = DestroyWindow(window->window) != 0;
    delete window;
    return destroyed;
}

NativeDrawable* acquireDrawable(NativeWindow* window) {
    if (!window) return nullptr;
    HDC deviceContext = GetDC(window->window);
    if (!deviceContext) return nullptr;
    auto* drawable = new NativeDrawable;
    drawable->window = window;
    drawable->deviceContext = deviceContext;
    return drawable;
}

bool releaseDrawable(NativeWindow* window, NativeDrawable* drawable) {
    if (!window || !drawable) return false;
    bool released = ReleaseDC(window->window, drawable->deviceContext) != 0;
    delete drawable;
    return released;
}

int choosePixelFormat(NativeDrawable* drawable) {
    PIXELFORMATDESCRIPTOR& d = drawable->descriptor;
    ZeroMemory(&d, sizeof d);
    d.nSize = sizeof d;
    d.nVersion = 1;
    d.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    d.iPixelType = PFD_TYPE_RGBA;
    d.cColorBits = static_cast<BYTE>(drawable->window->colorBits);
    d.cDepthBits = static_cast<BYTE>(drawable->window->depthBits);
    d.cStencilBits = 0;
    d.cAuxBuffers = 0;
    d.iLayerType = PFD_MAIN_PLANE;
    return ChoosePixelFormat(drawable->deviceContext, &d);
}

bool setPixelFormat(NativeDrawable* drawable, int pixelFormat) {
    return SetPixelFormat(drawable->deviceContext, pixelFormat, &drawable->descriptor) != FALSE;
}

NativeContext* createContext(NativeDrawable* drawable) {
    return reinterpret_cast<NativeContext*>(wglCreateContext(drawable->deviceContext));
}

bool makeCurrent(NativeDrawable* drawable, NativeContext* context) {
    HDC deviceContext = drawable ? drawable->deviceContext : nullptr;
    return wglMakeCurrent(deviceContext, reinterpret_cast<HGLRC>(context)) != FALSE;
}

bool deleteContext(NativeContext* context) {
    return wglDeleteContext(reinterpret_cast<HGLRC>(context)) != FALSE;
}

void showWindow(NativeWindow* window) {
    ShowWindow(window->window, SW_SHOW);
    SetForegroundWindow(window->window);
    SetFocus(window->window);
}

void showCursor(bool visible) {
    ShowCursor(visible ? TRUE : FALSE);
}

bool swapBuffers(NativeDrawable* drawable) {
    if (!drawable) return false;
    return SwapBuffers(drawable->deviceContext) != FALSE;
}

} // namespace platform
