// The glyph lists of the 3-D font on Windows: GDI makes the face, and wglUseFontOutlinesA
// tessellates and extrudes its outlines into the display lists itself. The font stays
// selected into the window's device context, and it and the lists live as long as the
// program. This layer reads no outlines of its own (openGlyphFace finds no face), so where
// wglUseFontOutlinesA fails the font draws the letters built into the program.
#include "platform/glyph_outline.h"

#include "platform/win32/win_native.h"

#include <GL/gl.h>
#include <vector>

namespace platform {
namespace {

HFONT fontHandle = nullptr; // the GDI font, selected into the window's device context for good

} // namespace

bool buildGlyphLists(const char* faceName, float extrusion, unsigned listBase, int count,
                     GlyphListMetrics* metrics) {
    HDC deviceContext = wglGetCurrentDC();
    if (!deviceContext || count <= 0) return false;
    // Height 2 and the other fields as the outlines want them; the lists are scaled to an em
    // of 1 whatever the height.
    fontHandle = CreateFontA(2, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, faceName);
    if (!fontHandle) return false;
    SelectObject(deviceContext, fontHandle);
    std::vector<GLYPHMETRICSFLOAT> cells(static_cast<std::size_t>(count));
    // Deviation 0: the finest the system offers, one design unit.
    if (!wglUseFontOutlinesA(deviceContext, 0, static_cast<DWORD>(count), listBase, 0.0f, extrusion,
                             WGL_FONT_POLYGONS, cells.data()))
        return false;
    for (int code = 0; code < count; ++code) {
        const GLYPHMETRICSFLOAT& cell = cells[static_cast<std::size_t>(code)];
        GlyphListMetrics& m = metrics[code];
        m.blackBoxX = cell.gmfBlackBoxX;
        m.blackBoxY = cell.gmfBlackBoxY;
        m.originX = cell.gmfptGlyphOrigin.x;
        m.originY = cell.gmfptGlyphOrigin.y;
        m.cellIncX = cell.gmfCellIncX;
        m.cellIncY = cell.gmfCellIncY;
    }
    return true;
}

bool hasSystemFonts() {
    return true;
}

GlyphFace* openGlyphFace(const char* /*faceName*/) {
    return nullptr;
}

void closeGlyphFace(GlyphFace* /*face*/) {}

const char* glyphFaceName(const GlyphFace* /*face*/) {
    return "";
}

bool loadGlyphCurves(GlyphFace* /*face*/, unsigned char /*code*/, GlyphCurves* curves) {
    *curves = GlyphCurves{};
    return false;
}

} // namespace platform
