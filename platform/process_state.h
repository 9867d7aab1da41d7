#pragma once
// What the platforms' process layers share: the record of the first stop signal and the hand-
// over to the stop handler. For platform/ only; the program uses platform/process.h.

namespace platform {

// Records `signal` if it is the first stop signal, then runs the handler set by onStop. Safe to
// call from a signal handler or from the thread that waits for signals.
void recordStopSignal(int signal);

// How many child processes this process has made with fork so far, itself or through a
// library (SDL's box helpers); POSIX systems only.
unsigned childrenStarted();

} // namespace platform
