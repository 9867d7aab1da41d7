// The terminal question on Windows, for a program that was started from a console with its
// input there; a program without a console has no terminal to ask on.
#include "platform/terminal.h"

#include "platform/process.h"

#include <cstdio>

namespace platform {

BoxAnswer askOnTerminal(const char* question) {
    if (!standardInputIsTerminal()) return BoxAnswer::Failed;
    for (;;) {
        std::fprintf(stderr, "%s [Y/n] ", question);
        std::fflush(stderr);
        char buffer[64];
        if (!std::fgets(buffer, sizeof buffer, stdin) || stopSignal()) return BoxAnswer::Closed;
        const BoxAnswer answer = terminalAnswer(buffer);
        if (answer != BoxAnswer::Failed) return answer;
        std::fprintf(stderr, "Please answer y or n.\n");
    }
}

} // namespace platform
