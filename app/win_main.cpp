// The program's entry on Windows. It reads no command line, no files and no settings.
#include "app/show.h"
#include "platform/process.h"

#include "platform/win32/win_native.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*showCommand*/) {
    platform::installStopSignals();
    return inviteMain();
}
