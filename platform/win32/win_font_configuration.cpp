#include "platform/font_configuration.h"

namespace platform {

// GDI finds its faces itself.
void loadFontConfiguration() {}

} // namespace platform
