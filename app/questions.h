#pragma once
// Asking the user: the message boxes of the show, with the terminal behind them where no box
// can be shown, and one line on standard error for what the user must know when nobody can
// be asked. Main thread only.
#include "platform/dialogs.h"

#include <string>

enum class Reply { Yes, No, Unasked };

// Asks a yes/no question in a message box; a box closed without a choice counts as Yes, as
// anything but No does. Where no box can be shown, the same question goes to the terminal when
// standard input is one. Unasked when neither can ask (`why` then says why no box could be
// shown), or when a stop signal ended the question. Where the box failed because the display
// went away, there is no show to run: the program says so and ends with code 1.
Reply askUser(const char* text, const char* caption, platform::BoxIcon icon, std::string* why);

// Writes "<program>: <line>" on standard error.
void tellOnStandardError(const std::string& line);
