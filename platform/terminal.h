#pragma once
// Questions on the terminal, for where no message box can be shown but the program was
// started from a terminal. Main thread only.
#include "platform/dialogs.h"

namespace platform {

// Asks `question` followed by " [Y/n] " on the terminal and reads the answer from standard
// input: an empty line, y or yes is Yes, n or no is No (in any case); anything else asks
// again. Failed when standard input is not a terminal, and Closed when it ends before an
// answer or a stop signal arrives while waiting.
BoxAnswer askOnTerminal(const char* question);

} // namespace platform
