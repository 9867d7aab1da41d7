// Message boxes on the web: the page's own dialog (invite.html), which cannot hold the
// program while it waits. The start-up questions are asked by the page before the show
// starts; a question asked later cannot be answered in time and fails.
#include "platform/dialogs.h"

#include <emscripten/emscripten.h>

namespace platform {

BoxAnswer askYesNo(const char*, const char*, BoxIcon) {
    return BoxAnswer::Failed;
}

void showMessage(const char* text, const char* caption, BoxIcon) {
    EM_ASM({ inviteShowMessage(UTF8ToString($0), UTF8ToString($1)); }, text, caption);
}

} // namespace platform
