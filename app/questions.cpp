#include "app/questions.h"

#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/window.h"

#include <cstdio>
#include <cstdlib>

Reply askUser(const char* text, const char* caption, platform::BoxIcon icon, std::string* why) {
    platform::BoxAnswer answer = platform::askYesNo(text, caption, icon);
    if (platform::stopSignal()) return Reply::Unasked;
    // Looked at whatever the answer: where the box went with the display, a helper that took
    // over from it may have answered all the same (zenity, which cannot open the display
    // either, reads as a No).
    std::string lost;
    if (platform::displayLost(&lost)) {
        // Nothing may touch the broken connection again, not even to close it.
        std::string question = text;
        for (char& c : question)
            if (c == '\n') c = ' ';
        tellOnStandardError("the display was lost while \"" + question + "\" was asked (" + lost +
                            "): the show cannot run");
        std::fflush(stdout);
        std::_Exit(1);
    }
    if (answer == platform::BoxAnswer::Failed) {
        if (why) *why = platform::lastBoxError();
        answer = platform::askOnTerminal(text);
        if (platform::stopSignal() || answer == platform::BoxAnswer::Failed) return Reply::Unasked;
    }
    return answer == platform::BoxAnswer::No ? Reply::No : Reply::Yes;
}

void tellOnStandardError(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", platform::programName(), line.c_str());
    std::fflush(stderr);
}
