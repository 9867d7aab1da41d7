#pragma once
// The show's steps: start-up, the main loop's pass and teardown. The program's flow
// (invite_main.h), the warm-up's copy, the capture engine and the web page's entry drive
// them, each with its own answers.

// The window's title, also the name its class is registered under.
extern const char* const SHOW_TITLE;

// Start-up after the questions: window, GL state, assets, music, clock. False when the
// window could not be created (its message has been shown); nothing else is built then. A
// show that is not `shown` draws in a window that never appears (the shader warm-up).
bool startShow(bool fullScreenAnswer, bool musicAnswer, bool shown = true);

// Called between glFlush and the swap of every pass, with the back buffer complete.
using BeforeSwapHook = void (*)(void* user);

// One pass of the main loop. False once quitRequested is set at the top of a pass.
bool runPass(BeforeSwapHook beforeSwap = nullptr, void* user = nullptr);

// Teardown after the loop, in its fixed order.
void endShow(bool musicAnswer);
