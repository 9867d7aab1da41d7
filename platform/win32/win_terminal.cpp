// The terminal question on Windows, for a program that was started from a console with its
// input there; a program without a console has no terminal to ask on.
#include "platform/terminal.h"

#include "platform/process.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace platform {

BoxAnswer askOnTerminal(const char* question) {
    if (!standardInputIsTerminal()) return BoxAnswer::Failed;
    for (;;) {
        std::fprintf(stderr, "%s [Y/n] ", question);
        std::fflush(stderr);
        char buffer[64];
        if (!std::fgets(buffer, sizeof buffer, stdin) || stopSignal()) return BoxAnswer::Closed;
        std::string word;
        for (const char* c = buffer; *c; ++c)
            if (!std::isspace(static_cast<unsigned char>(*c)))
                word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
        if (word.empty() || word == "y" || word == "yes") return BoxAnswer::Yes;
        if (word == "n" || word == "no") return BoxAnswer::No;
        std::fprintf(stderr, "Please answer y or n.\n");
    }
}

} // namespace platform
