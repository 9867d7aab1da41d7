#include "platform/font_configuration.h"

namespace platform {

// GDI finds its faces itself.
void loadFontConfiguration() {}
void unloadFontConfiguration() {}

} // namespace platform
