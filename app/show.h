#pragma once
// The show's entry: the start-up questions, start-up, the main loop and teardown. The
// capture tool drives the same steps with its own answers and a hook before each swap.

// The whole program: asks its two questions, runs the show, returns the exit code (0).
int inviteMain();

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
