#include "platform/font_configuration.h"

namespace platform {

// The page's letters are built into it.
void loadFontConfiguration() {}
void unloadFontConfiguration() {}

} // namespace platform
