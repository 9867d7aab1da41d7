// Glyph outlines on the web: the embedded table that make-glyph-table wrote from the build
// machine's face (the face Linux chooses, flattened as on Linux). Whatever face is asked for,
// the table's is the one there is.
#include "platform/glyph_outline.h"

#include "platform/web/glyph_table.h"

namespace platform {

struct GlyphFace {
    std::vector<int> firstPoint;   // per code, into glyphTablePoints
    std::vector<int> firstContour; // per code, into glyphTableContourEnds
};

bool buildGlyphLists(const char*, float, unsigned, int, GlyphListMetrics*) {
    return false; // the font builds its lists from the outlines
}

GlyphFace* openGlyphFace(const char*) {
    auto* face = new GlyphFace;
    int point = 0, contour = 0;
    for (int code = 0; code < GLYPH_TABLE_CODES; ++code) {
        face->firstPoint.push_back(point);
        face->firstContour.push_back(contour);
        point += glyphTableEntries[code * GLYPH_TABLE_FIELDS + 2];
        contour += glyphTableEntries[code * GLYPH_TABLE_FIELDS + 3];
    }
    return face;
}

void closeGlyphFace(GlyphFace* face) {
    delete face;
}

const char* glyphFaceName(const GlyphFace*) {
    return glyphTableFace;
}

bool loadGlyphOutline(GlyphFace* face, unsigned char code, GlyphOutline* outline) {
    outline->points.clear();
    outline->contourEnds.clear();
    outline->advance = 0.0f;
    if (code >= GLYPH_TABLE_CODES) return false;
    const int* entry = &glyphTableEntries[code * GLYPH_TABLE_FIELDS];
    if (entry[0] == 0) return false;
    const short* p = &glyphTablePoints[face->firstPoint[code] * 2];
    for (int i = 0; i < entry[2]; ++i)
        outline->points.push_back({p[2 * i] / GLYPH_TABLE_UNITS, p[2 * i + 1] / GLYPH_TABLE_UNITS});
    const unsigned short* ends = &glyphTableContourEnds[face->firstContour[code]];
    outline->contourEnds.assign(ends, ends + entry[3]);
    outline->advance = glyphTableAdvances[code];
    return true;
}

} // namespace platform
