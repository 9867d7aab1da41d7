#pragma once
// Modal message boxes without an owner window. They work before the window exists.
// Main thread only.

namespace platform {

enum class BoxIcon { Question, Warning, Error, Information };

enum class BoxAnswer { Yes, No, Failed };

// A Yes/No question: Return answers Yes; Escape answers No on SDL (a Windows Yes/No box takes N
// instead). Failed when no box could be shown.
BoxAnswer askYesNo(const char* text, const char* caption, BoxIcon icon);

// A message with an OK button.
void showMessage(const char* text, const char* caption, BoxIcon icon);

} // namespace platform
