// The process in a browser: a page has no standard streams to open, no signals and no
// terminal. What the program writes on standard error goes to the console; the page ends the
// show itself (a key, leaving full screen), so no stop signal ever arrives.
#include "platform/process.h"

namespace platform {
void ensureStandardStreams() {}
bool standardOutputWasClosed() {
    return false;
}
void installStopSignals() {}
bool standardInputIsTerminal() {
    return false;
}

} // namespace platform
