// The process on Windows. A Windows program starts with its standard handles in place (or
// none at all for a program without a console, whose writes then go nowhere), so there is
// nothing to open. The C run-time turns Ctrl+C and Ctrl+Break of a console into SIGINT and
// SIGBREAK, and a request to end into SIGTERM; the handler only records the signal.
#include "platform/process.h"
#include "platform/process_state.h"

#include <csignal>
#include <io.h>

namespace platform {
namespace {

void recordSignal(int signal) {
    std::signal(signal, recordSignal);
    recordStopSignal(signal);
}

} // namespace

void ensureStandardStreams() {}
bool standardOutputWasClosed() {
    return false;
}

void installStopSignals() {
    std::signal(SIGINT, recordSignal);
    std::signal(SIGTERM, recordSignal);
}

bool standardInputIsTerminal() {
    return _isatty(0) != 0;
}

} // namespace platform
