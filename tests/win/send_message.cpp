// Sends one message to the top-level window named TITLE, as the system sends it (the window
// procedure runs at once, outside the window's message queue), and prints the result.
//
// Usage: send_message TITLE MESSAGE WPARAM LPARAM   (numbers in decimal or 0x hexadecimal)
//
// Exit code 0 when the window was found and the message delivered, 1 otherwise.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: send_message TITLE MESSAGE WPARAM LPARAM\n");
        return 2;
    }
    HWND window = FindWindowA(nullptr, argv[1]);
    if (!window) {
        std::printf("no window \"%s\"\n", argv[1]);
        return 1;
    }
    const UINT message = static_cast<UINT>(std::strtoul(argv[2], nullptr, 0));
    const WPARAM wParam = static_cast<WPARAM>(std::strtoull(argv[3], nullptr, 0));
    const LPARAM lParam = static_cast<LPARAM>(std::strtoll(argv[4], nullptr, 0));
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, 10000, &result)) {
        std::printf("the message was not delivered\n");
        return 1;
    }
    std::printf("result %lld\n", static_cast<long long>(result));
    return 0;
}
