// Message boxes on the web: the page's own box (invite.html), which cannot hold the program
// while it waits. The start-up questions, and the fallback question where the browser refuses
// full screen, are asked by the page before the show starts; a question asked later cannot
// be answered in time and fails. A message is shown and the program goes on.
#include "platform/dialogs.h"

#include "platform/box_switch.h"

#include <emscripten/emscripten.h>

namespace platform {

BoxAnswer askYesNo(const char*, const char*, BoxIcon) {
    return BoxAnswer::Failed;
}

bool showMessage(const char* text, const char* caption, BoxIcon) {
    if (!boxesEnabled()) return false;
    EM_ASM({ inviteShowMessage(UTF8ToString($0), UTF8ToString($1)); }, text, caption);
    return true;
}

const char* lastBoxError() {
    return boxesEnabled() ? "a page cannot wait for an answer" : "the boxes are turned off";
}

} // namespace platform
