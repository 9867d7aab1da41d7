// No terminal in a browser: a question that no box can ask is not asked.
#include "platform/terminal.h"

namespace platform {

BoxAnswer askOnTerminal(const char*) {
    return BoxAnswer::Failed;
}

} // namespace platform
