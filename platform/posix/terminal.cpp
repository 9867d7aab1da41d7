// The terminal question on POSIX systems. The prompt goes where the user sees it: standard
// error when that is the terminal, else the controlling terminal itself, since standard
// error may be a log file. Reading waits in short slices, so a stop signal (which the
// process layer keeps from interrupting calls) still ends the wait.
#include "platform/terminal.h"

#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

void writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// One line from standard input without its end; false at its end or on a stop.
bool readLine(std::string* line) {
    line->clear();
    for (;;) {
        if (stopSignal()) return false;
        pollfd in = {0, POLLIN, 0};
        int ready = poll(&in, 1, 100);
        if (ready == 0) continue;
        if (ready < 0) return false;
        char c = 0;
        ssize_t n = read(0, &c, 1);
        if (n <= 0) return !line->empty();
        if (c == '\n') return true;
        if (c != '\r') line->push_back(c);
    }
}

} // namespace

BoxAnswer askOnTerminal(const char* question) {
    if (!standardInputIsTerminal()) return BoxAnswer::Failed;
    int out = 2;
    int opened = -1;
    if (isatty(2) != 1) {
        opened = open("/dev/tty", O_WRONLY | O_CLOEXEC);
        if (opened >= 0) out = opened;
    }
    BoxAnswer answer = BoxAnswer::Closed;
    std::string prompt = std::string(question) + " [Y/n] ";
    for (;;) {
        writeAll(out, prompt);
        std::string line;
        if (!readLine(&line)) {
            writeAll(out, "\n");
            answer = BoxAnswer::Closed;
            break;
        }
        answer = terminalAnswer(line);
        if (answer != BoxAnswer::Failed) break;
        writeAll(out, "Please answer y or n.\n");
    }
    if (opened >= 0) close(opened);
    return answer;
}

} // namespace platform
