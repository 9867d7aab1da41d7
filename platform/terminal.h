#pragma once
// Questions on the terminal, for where no message box can be shown but the program was
// started from a terminal. Main thread only.
#include "platform/dialogs.h"

#include <cctype>
#include <string>

namespace platform {

// Asks `question` followed by " [Y/n] " on the terminal and reads the answer from standard
// input: an empty line, y or yes is Yes, n or no is No (in any case); anything else asks
// again. Failed when standard input is not a terminal, and Closed when it ends before an
// answer or a stop signal arrives while waiting.
BoxAnswer askOnTerminal(const char* question);

// What a line typed at the question means, white space and case aside: Yes for an empty line,
// y or yes; No for n or no; Failed for anything else (the question is asked again).
inline BoxAnswer terminalAnswer(const std::string& line) {
    std::string word;
    for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c)))
            word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (word.empty() || word == "y" || word == "yes") return BoxAnswer::Yes;
    if (word == "n" || word == "no") return BoxAnswer::No;
    return BoxAnswer::Failed;
}

} // namespace platform
