// Message boxes on SDL. They are shown without a parent window; Yes carries the Return-key
// default and No the Escape-key default, so a box can be answered from the keyboard.
#include "platform/dialogs.h"

#include <SDL.h>

namespace platform {
namespace {

Uint32 boxFlags(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Error: return SDL_MESSAGEBOX_ERROR;
    case BoxIcon::Warning: return SDL_MESSAGEBOX_WARNING;
    case BoxIcon::Question:
    case BoxIcon::Information: break;
    }
    return SDL_MESSAGEBOX_INFORMATION;
}

} // namespace

BoxAnswer askYesNo(const char* text, const char* caption, BoxIcon icon) {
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
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return BoxAnswer::Failed;
    if (pressed == ID_YES) return BoxAnswer::Yes;
    if (pressed == ID_NO) return BoxAnswer::No;
    return BoxAnswer::Failed; // closed without a button
}

void showMessage(const char* text, const char* caption, BoxIcon icon) {
    SDL_ShowSimpleMessageBox(boxFlags(icon), caption, text, nullptr);
}

} // namespace platform
