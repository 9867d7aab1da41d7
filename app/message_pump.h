#pragma once
// Lets the window's events through, at most one per call, never blocking. A key press, a
// close request or a quit request sets quitRequested. Main thread, once per frame.
void pumpMessages();

// Whether a key press ends the show (the default). A batch capture turns it off: a key that
// lands in its window must not cut the capture short.
void setKeysEndShow(bool enabled);
