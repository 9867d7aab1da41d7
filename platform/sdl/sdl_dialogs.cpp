// Message boxes on SDL. They are shown without a parent window; Yes carries the Return-key
// default and No the Escape-key default, so a box can be answered from the keyboard.
//
// SDL (2.26) draws its own box on X11 in a child process and, where that cannot be shown (no
// X display, no core font), has zenity ask instead, in a second child. zenity answers Escape,
// its close box and No alike (no button named), which SDL passes on as a box closed without
// an answer: from zenity that is No.
#include "platform/dialogs.h"

#include "platform/box_switch.h"
#include "platform/process_state.h"
#include "platform/sdl/quiet_standard_error.h"

#include <SDL.h>
#include <string>

namespace platform {
namespace {

std::string boxError;

Uint32 boxFlags(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Error:
        return SDL_MESSAGEBOX_ERROR;
    case BoxIcon::Warning:
        return SDL_MESSAGEBOX_WARNING;
    case BoxIcon::Question:
    case BoxIcon::Information:
        break;
    }
    return SDL_MESSAGEBOX_INFORMATION;
}

bool refused() {
    if (boxesEnabled()) return false;
    boxError = "message boxes are turned off";
    return true;
}

} // namespace

const char* lastBoxError() {
    return boxError.c_str();
}

BoxAnswer askYesNo(const char* text, const char* caption, BoxIcon icon) {
    if (refused()) return BoxAnswer::Failed;
    enum { ID_YES = 1, ID_NO = 2 };
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, ID_YES, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, ID_NO, "No"},
    };
    SDL_MessageBoxData box = {};
    box.flags = boxFlags(icon);
    box.window = nullptr;
    box.title = caption;
    box.message = text;
    box.numbuttons = 2;
    box.buttons = buttons;
    int pressed = -1;
    int failed = 0;
    const unsigned childrenBefore = childrenStarted();
    {
        // What the box's own X connection and its fallback (zenity) write when they fail,
        // such as when the display goes away while the box is up: the program says in one
        // line of its own what came of it.
        QuietStandardError quiet;
        failed = SDL_ShowMessageBox(&box, &pressed);
    }
    const bool laterHelper = childrenStarted() - childrenBefore > 1;
    if (failed != 0) {
        boxError = SDL_GetError();
        return BoxAnswer::Failed;
    }
    boxError.clear();
    if (pressed == ID_YES) return BoxAnswer::Yes;
    if (pressed == ID_NO) return BoxAnswer::No;
    if (laterHelper) return BoxAnswer::No;
    return BoxAnswer::Closed;
}

bool showMessage(const char* text, const char* caption, BoxIcon icon) {
    if (refused()) return false;
    int failed = 0;
    {
        QuietStandardError quiet; // as for askYesNo
        failed = SDL_ShowSimpleMessageBox(boxFlags(icon), caption, text, nullptr);
    }
    if (failed != 0) {
        boxError = SDL_GetError();
        return false;
    }
    boxError.clear();
    return true;
}

} // namespace platform
