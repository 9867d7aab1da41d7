#pragma once
// The whole program, for the native entries (main, WinMain): the questions, the warm-up, the
// show and its teardown.

// The whole program: asks its two questions, runs the show, returns the exit code (0).
int inviteMain();
