// The parts of the process layer that are the same on every platform: the first stop signal,
// the stop handler and the program's name.
#include "platform/process_state.h"
#include "platform/process.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<int> firstStopSignal{0};
std::atomic<StopHandler> stopHandler{nullptr};
const char* currentProgramName = "invite";

} // namespace

void recordStopSignal(int signal) {
    int none = 0;
    firstStopSignal.compare_exchange_strong(none, signal);
    if (StopHandler handler = stopHandler.load()) handler(signal);
}

int stopSignal() {
    return firstStopSignal.load();
}

void onStop(StopHandler handler) {
    stopHandler.store(handler);
}

void setProgramName(const char* name) {
    currentProgramName = name;
}

const char* programName() {
    return currentProgramName;
}

} // namespace platform
