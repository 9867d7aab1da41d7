// The font configuration on Linux: fontconfig's, loaded before the glyph outlines are read.
#include "platform/font_configuration.h"

#include <fontconfig/fontconfig.h>

namespace platform {

void loadFontConfiguration() {
    FcInit();
}

void unloadFontConfiguration() {
    FcFini();
}

} // namespace platform
