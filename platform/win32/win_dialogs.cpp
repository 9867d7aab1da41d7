// Message boxes through MessageBoxA, modal and without an owner window. A Yes/No box has Yes
// as its default button (Return) and answers No to its mnemonic key N; it has no Cancel
// button, so Escape leaves it open.
#include "platform/dialogs.h"

#include "platform/box_switch.h"
#include "platform/win32/win_native.h"

#include <string>

namespace platform {
namespace {

std::string boxError;

UINT iconFlag(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Question:
        return MB_ICONQUESTION;
    case BoxIcon::Warning:
        return MB_ICONWARNING;
    case BoxIcon::Error:
        return MB_ICONERROR;
    case BoxIcon::Information:
        break;
    }
    return MB_ICONINFORMATION;
}

// MessageBoxA returns 0 only when it could not show the box.
int showBox(const char* text, const char* caption, UINT flags) {
    if (!boxesEnabled()) {
        boxError = "message boxes are turned off";
        return 0;
    }
    int result = MessageBoxA(nullptr, text, caption, flags);
    if (result == 0)
        boxError = "MessageBoxA failed, error " + std::to_string(GetLastError());
    else
        boxError.clear();
    return result;
}

} // namespace

const char* lastBoxError() {
    return boxError.c_str();
}

BoxAnswer askYesNo(const char* text, const char* caption, BoxIcon icon) {
    switch (showBox(text, caption, MB_YESNO | iconFlag(icon))) {
    case IDYES:
        return BoxAnswer::Yes;
    case IDNO:
        return BoxAnswer::No;
    case 0:
        return BoxAnswer::Failed;
    default:
        return BoxAnswer::Closed;
    }
}

bool showMessage(const char* text, const char* caption, BoxIcon icon) {
    return showBox(text, caption, MB_OK | iconFlag(icon)) != 0;
}

} // namespace platform
