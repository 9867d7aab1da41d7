#pragma once
// What the platforms' process layers share: the record of the first stop signal and the hand-
// over to the stop handler. For platform/ only; the program uses platform/process.h.

namespace platform {

// Records `signal` if it is the first stop signal, then runs the handler set by onStop. Safe to
// call from a signal handler or from the thread that waits for signals.
void recordStopSignal(int signal);

} // namespace platform
