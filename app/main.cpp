// The program's entry. It reads no command line, no files and no settings.
#include "app/invite_main.h"
#include "platform/process.h"

int main() {
    // Before anything opens a file or starts a thread: descriptors 0 to 2 must be taken, so
    // that the display connection cannot become standard output; and the stop signals are
    // taken by a thread of their own.
    platform::ensureStandardStreams();
    platform::installStopSignals();
    return inviteMain();
}
