// Message boxes through MessageBoxA, modal and without an owner window. A Yes/No box has Yes
// as its default button (Return) and answers No to its mnemonic key N; it has no Cancel
// button, so Escape leaves it open.
#include "platform/dialogs.h"

#include "platform/win32/win_native.h"

namespace platform {
namespace {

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

} // namespace

BoxAnswer askYesNo(const char* text, const char* caption, BoxIcon icon) {
    switch (MessageBoxA(nullptr, text, caption, MB_YESNO | iconFlag(icon))) {
    case IDYES:
        return BoxAnswer::Yes;
    case IDNO:
        return BoxAnswer::No;
    default:
        return BoxAnswer::Failed;
    }
}

void showMessage(const char* text, const char* caption, BoxIcon icon) {
    MessageBoxA(nullptr, text, caption, MB_OK | iconFlag(icon));
}

} // namespace platform
