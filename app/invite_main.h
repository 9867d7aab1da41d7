#pragma once
// The whole program, for the native entries (main, WinMain): the questions, the warm-up, the
// show and its teardown.

// The whole program: asks its two questions, runs the show, and returns the exit code: 0 when
// the show ran to its end or a key or a close request ended it, and when the viewer declined
// to run in a window instead of full screen; 1 when there is no display or the window could
// not be made (its message has been shown); 128 + the signal (130 for SIGINT, 143 for
// SIGTERM) when a stop signal ended it at any point.
int inviteMain();
