// The program's entry on Windows. It reads no command line, no files and no settings.
#include "app/invite_main.h"
#include "platform/process.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h> // the entry's signature

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*showCommand*/) {
    platform::installStopSignals();
    return inviteMain();
}
