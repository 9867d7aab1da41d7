// The window's events on SDL2, mapped to the program's event kinds. Key codes are given as
// virtual-key codes (letters and digits as their upper-case characters, F1 = 0x70 ...).
#include "platform/sdl/sdl_native.h"

namespace platform {
namespace {

const unsigned VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
               VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B,
               VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
               VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D,
               VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F4 = 0x73;

// Works from the keycode, which follows the keyboard layout, not from the key's position. SDL's
// letter keycodes are lower-case characters, so the offset from SDLK_a is added to 'A': SDLK_c is
// 2 further on and gives 0x43, 'C'.
unsigned virtualKey(const SDL_Keysym& key) {
    SDL_Keycode k = key.sym;
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + static_cast<unsigned>(k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + static_cast<unsigned>(k - SDLK_0);
    // SDL numbers F1 to F12 without gaps, so F4 gives 0x70 + 3 = 0x73, the VK_F4 that
    // defaultHandling looks for.
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + static_cast<unsigned>(k - SDLK_F1);
    switch (k) {
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_PAUSE:
        return VK_PAUSE;
    case SDLK_CAPSLOCK:
        return VK_CAPITAL;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_END:
        return VK_END;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    default:
        break;
    }
    // A key without a case above gives the low byte of its scancode, so the result stays within 0
    // to 255.
    return static_cast<unsigned>(key.scancode) & 0xFF;
}

// The modifier test catches keys pressed while Alt is held. Alt itself is tested by keycode
// because SDL has already cleared its modifier when it reports the release.
bool isSystemKey(const SDL_Keysym& key) {
    return (key.mod & KMOD_ALT) != 0 || key.sym == SDLK_LALT || key.sym == SDLK_RALT;
}

} // namespace

// Takes one event off SDL's queue. False means the queue was empty and leaves *event untouched; an
// event with no mapping still returns true, with the type of a fresh Event, so a draining loop
// doesn't stop early.
bool pollEvent(Event* event) {
    SDL_Event e;
    if (SDL_PollEvent(&e) == 0) return false;
    *event = Event{};
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        bool down = e.type == SDL_KEYDOWN;
        bool system = isSystemKey(e.key.keysym);
        // Null when SDL no longer knows the window's id.
        event->window = windowFromId(e.key.windowID);
        event->key = virtualKey(e.key.keysym);
        event->type = system ? (down ? EventType::SystemKeyDown : EventType::SystemKeyUp)
                             : (down ? EventType::KeyDown : EventType::KeyUp);
        break;
    }
    case SDL_QUIT:
        event->type = EventType::Quit;
        break;
    case SDL_WINDOWEVENT:
        event->window = windowFromId(e.window.windowID);
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            event->type = EventType::Close;
            break;
        // SDL sends this for size changes made by the program as well as by the user.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            event->type = EventType::Size;
            event->width = e.window.data1;
            event->height = e.window.data2;
            break;
        // These three yield identical events: minimized keeps its reset value, and only the case
        // below sets it.
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_RESTORED:
            event->type = EventType::Activate;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            event->type = EventType::Activate;
            event->minimized = true;
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return true;
}

// Turns Alt+F4 into a window close request. It goes through SDL's queue, so a later pollEvent
// returns it as Close, just like a click on the close button.
void defaultHandling(const Event& event) {
    if (event.type == EventType::SystemKeyDown && event.key == VK_F4 && event.window) {
        SDL_Event close = {};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        close.window.windowID = SDL_GetWindowID(sdlWindow(event.window));
        SDL_PushEvent(&close);
    }
}

// The quit event joins the end of the queue, so events already waiting are delivered before
// pollEvent returns Quit.
void postQuit() {
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

} // namespace platform
