// Glyph outlines on the web: a page reads no font files, so there is no face of the system
// to open; the font draws the letters built into the program (gfx/builtin_glyphs.h).
#include "platform/glyph_outline.h"

namespace platform {

bool buildGlyphLists(const char*, float, unsigned, int, GlyphListMetrics*) {
    return false;
}

bool hasSystemFonts() {
    return false;
}

GlyphFace* openGlyphFace(const char*) {
    return nullptr;
}

void closeGlyphFace(GlyphFace*) {}

const char* glyphFaceName(const GlyphFace*) {
    return "";
}

bool loadGlyphCurves(GlyphFace*, unsigned char, GlyphCurves* curves) {
    *curves = GlyphCurves{};
    return false;
}

} // namespace platform
