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
// No copies of the program are made here: the work they would do is left undone.
bool startBackgroundProcess(void (*)()) {
    return false;
}
void endBackgroundProcess() {}

std::string shaderCacheFolder() {
    return "";
}

long shaderCacheEntries(const std::string&) {
    return 0;
}

bool readNote(const std::string&, std::size_t, std::string*) {
    return false;
}

bool writeNote(const std::string&, const std::string&) {
    return false;
}

std::string programFileIdentity() {
    return "";
}

bool standardInputIsTerminal() {
    return false;
}

} // namespace platform
