// The process on Windows. A Windows program starts with its standard handles in place (or
// none at all for a program without a console, whose writes then go nowhere), so there is
// nothing to open. The C run-time turns Ctrl+C and Ctrl+Break of a console into SIGINT and
// SIGBREAK, and a request to end into SIGTERM; the handler only records the signal.
#include "platform/process.h"

#include <atomic>
#include <csignal>
#include <io.h>

namespace platform {
namespace {

std::atomic<int> firstStopSignal{0};
std::atomic<StopHandler> stopHandler{nullptr};
const char* currentProgramName = "invite";

void recordSignal(int signal) {
    int none = 0;
    firstStopSignal.compare_exchange_strong(none, signal);
    std::signal(signal, recordSignal);
    if (StopHandler handler = stopHandler.load()) handler(signal);
}

} // namespace

void ensureStandardStreams() {}

void installStopSignals() {
    std::signal(SIGINT, recordSignal);
    std::signal(SIGTERM, recordSignal);
}

int stopSignal() {
    return firstStopSignal.load();
}

void onStop(StopHandler handler) {
    stopHandler.store(handler);
}

bool standardInputIsTerminal() {
    return _isatty(0) != 0;
}

void setProgramName(const char* name) {
    currentProgramName = name;
}

const char* programName() {
    return currentProgramName;
}

} // namespace platform
