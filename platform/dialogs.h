#pragma once
// Modal message boxes without an owner window. They work before the window exists.
// Main thread only.

namespace platform {

enum class BoxIcon { Question, Warning, Error, Information };

// Closed: the box was shown and closed without a button being chosen (where closing a box
// means No to whoever draws it, such as zenity, the answer is No). Failed: no box could be
// shown at all (no display, no font for it, boxes turned off).
enum class BoxAnswer { Yes, No, Closed, Failed };

// A Yes/No question: Return answers Yes; Escape answers No on SDL (a Windows Yes/No box takes N
// instead).
BoxAnswer askYesNo(const char* text, const char* caption, BoxIcon icon);

// A message with an OK button. False when it could not be shown.
bool showMessage(const char* text, const char* caption, BoxIcon icon);

// Programs that run unattended (the capture tool) turn the boxes off: askYesNo then answers
// Failed and showMessage shows nothing, both at once. On by default.
void setBoxesEnabled(bool enabled);

// Why the last box could not be shown, as the system says it; empty when it could.
const char* lastBoxError();

} // namespace platform
