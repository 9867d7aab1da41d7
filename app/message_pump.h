#pragma once
// Lets the window's events through, at most one per call, never blocking. A key press, a
// close request or a quit request sets quitRequested. Main thread, once per frame.
void pumpMessages();
