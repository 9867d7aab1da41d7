#include "app/questions.h"

#include "platform/process.h"
#include "platform/terminal.h"

#include <cstdio>

Reply askUser(const char* text, const char* caption, platform::BoxIcon icon, std::string* why) {
    platform::BoxAnswer answer = platform::askYesNo(text, caption, icon);
    if (platform::stopSignal()) return Reply::Unasked;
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
