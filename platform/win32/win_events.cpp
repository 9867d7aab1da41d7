// The window's messages on Windows, as the program's events.
//
// Two roads lead to the program's window procedure. Posted messages (keys, the quit message,
// paint requests) come off the queue through pollEvent, one per frame, and the program hands
// them to its window procedure itself; what it does not handle goes to defaultHandling, which
// translates and dispatches the message so that DefWindowProcA gives it the system's handling.
// Sent messages (size, activation, the close request, system commands) never reach the queue:
// the system calls the class's window procedure with them, which calls the program's window
// procedure; a defaultHandling from inside that call asks for DefWindowProcA's handling and
// result. A message that DefWindowProcA turns into another (Alt+F4 into a system command, that
// into the close request) sends the new one through the same procedure.
#include "platform/win32/win_native.h"

namespace platform {
namespace {

WindowProcedure programProcedure = nullptr;

// The message that pollEvent took off the queue last, until it has been dispatched.
MSG polledMessage = {};
bool polledPending = false;
// Set while defaultHandling dispatches polledMessage: that one message goes straight to
// DefWindowProcA, as the program has seen it already.
bool dispatchingPolled = false;

// One call of the program's window procedure for a sent message.
struct SentMessage {
    bool wantsDefault = false;
    SentMessage* outer = nullptr; // the call this one is nested in, if any
};
SentMessage* currentSent = nullptr;

SystemCommand systemCommand(WPARAM wParam) {
    switch (wParam & 0xFFF0) { // the low four bits are the system's own
    case SC_SCREENSAVE:
        return SystemCommand::ScreenSave;
    case SC_MONITORPOWER:
        return SystemCommand::MonitorPower;
    default:
        return SystemCommand::Other;
    }
}

NativeWindow* windowRecord(HWND window) {
    if (!window) return nullptr;
    return reinterpret_cast<NativeWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

Event toEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Event event;
    event.window = windowRecord(window);
    switch (message) {
    case WM_KEYDOWN:
        event.type = EventType::KeyDown;
        break;
    case WM_KEYUP:
        event.type = EventType::KeyUp;
        break;
    case WM_SYSKEYDOWN:
        event.type = EventType::SystemKeyDown;
        break;
    case WM_SYSKEYUP:
        event.type = EventType::SystemKeyUp;
        break;
    case WM_CLOSE:
        event.type = EventType::Close;
        break;
    case WM_QUIT:
        event.type = EventType::Quit;
        break;
    case WM_SIZE:
        event.type = EventType::Size;
        event.width = LOWORD(lParam);
        event.height = HIWORD(lParam);
        break;
    case WM_ACTIVATE:
        event.type = EventType::Activate;
        event.minimized = HIWORD(wParam) != 0;
        break;
    case WM_SYSCOMMAND:
        event.type = EventType::SystemCommand;
        event.command = systemCommand(wParam);
        break;
    default:
        event.type = EventType::Other;
        break;
    }
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
        message == WM_SYSKEYUP)
        event.key = static_cast<unsigned>(wParam & 0xFF);
    return event;
}

bool isPolledMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return polledMessage.hwnd == window && polledMessage.message == message &&
           polledMessage.wParam == wParam && polledMessage.lParam == lParam;
}

} // namespace

LRESULT CALLBACK windowMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (dispatchingPolled && isPolledMessage(window, message, wParam, lParam)) {
        dispatchingPolled = false;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    Event event = toEvent(window, message, wParam, lParam);
    // Messages that the program's table does not name get the default handling directly.
    if (!programProcedure || event.type == EventType::Other)
        return DefWindowProcA(window, message, wParam, lParam);
    SentMessage sent;
    sent.outer = currentSent;
    currentSent = &sent;
    programProcedure(event);
    currentSent = sent.outer;
    if (sent.wantsDefault) return DefWindowProcA(window, message, wParam, lParam);
    return 0;
}

void setWindowProcedure(WindowProcedure procedure) {
    programProcedure = procedure;
}

bool pollEvent(Event* event) {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
    polledMessage = message;
    polledPending = true;
    *event = toEvent(message.hwnd, message.message, message.wParam, message.lParam);
    return true;
}

void defaultHandling(const Event& /*event*/) {
    if (currentSent) {
        // A sent message: the window procedure returns what DefWindowProcA makes of it.
        currentSent->wantsDefault = true;
        return;
    }
    if (!polledPending) return;
    polledPending = false;
    TranslateMessage(&polledMessage);
    dispatchingPolled = true;
    DispatchMessageA(&polledMessage);
    dispatchingPolled = false; // a message for another window never came past ours
}

void postQuit() {
    PostQuitMessage(0);
}

} // namespace platform
