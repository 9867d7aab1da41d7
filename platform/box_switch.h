#pragma once
// The switch that setBoxesEnabled (dialogs.h) turns, read by every platform's boxes. For
// platform/ only; the program uses platform/dialogs.h.

namespace platform {

// Whether boxes may be shown: true unless setBoxesEnabled(false) turned them off.
bool boxesEnabled();

} // namespace platform
