/*
 * Decodes glyph outlines and their triangulation from constant tables into the caller's
 * structures. The table's entries hold only counts, so the start of each code's data is summed up
 * once, on the first lookup, and kept for later ones. A load then copies the points, adds the
 * extra vertices and unpacks the corner indices that refer to both.
 */
#include "gfx/builtin_glyphs.h"

#include "gfx/glyph_table.h"

#include <vector>

namespace {

// Where one code's data starts in the table's arrays.
struct GlyphSpan {
    int firstPoint = 0, firstContour = 0, firstCombined = 0;
    std::size_t firstCorner = 0; // into the encoded corner bytes
};

const std::vector<GlyphSpan>& spans() {
    static const std::vector<GlyphSpan> table = [] {
        std::vector<GlyphSpan> out(GLYPH_TABLE_CODES);
        GlyphSpan at;
        for (int code = 0; code < GLYPH_TABLE_CODES; ++code) {
            const int* e = &glyphTableEntries[code * GLYPH_TABLE_FIELDS];
            // Stored before this code's counts are added: with 4 and 6 points in codes 0 and 1,
            // code 2 starts at point 10.
            out[code] = at;
            at.firstPoint += e[2];
            at.firstContour += e[3];
            at.firstCombined += e[4];
            // A corner takes one byte, or three after the marker -128.
            for (int i = 0; i < e[5]; ++i)
                at.firstCorner += glyphTableCorners[at.firstCorner] == -128 ? 3 : 1;
        }
        return out;
    }();
    return table;
}

} // namespace

const char* builtinGlyphFaceName() {
    return glyphTableFace;
}

bool loadBuiltinGlyph(unsigned char code, platform::GlyphOutline* outline, GlyphTessellation* t) {
    // Emptied before the early returns, so a false result leaves no data of an earlier glyph.
    outline->points.clear();
    outline->contourEnds.clear();
    outline->advance = 0.0f;
    t->vertices.clear();
    t->corners.clear();
    t->failed = false;
    if (code >= GLYPH_TABLE_CODES) return false;
    const int* entry = &glyphTableEntries[code * GLYPH_TABLE_FIELDS];
    if (entry[0] == 0) return false;
    const GlyphSpan& span = spans()[code];

    const short* p = &glyphTablePoints[span.firstPoint * 2];
    for (int i = 0; i < entry[2]; ++i)
        outline->points.push_back({p[2 * i] / GLYPH_TABLE_UNITS, p[2 * i + 1] / GLYPH_TABLE_UNITS});
    const unsigned short* ends = &glyphTableContourEnds[span.firstContour];
    outline->contourEnds.assign(ends, ends + entry[3]);
    outline->advance = glyphTableAdvances[code];

    t->failed = entry[1] != 0;
    // Corner indices count the outline's points first, then the combined ones: after 10 points,
    // index 10 is the first combined vertex.
    t->vertices = outline->points;
    const float* c = &glyphTableCombined[span.firstCombined * 2];
    for (int i = 0; i < entry[4]; ++i)
        t->vertices.push_back({c[2 * i], c[2 * i + 1]});
    const signed char* bytes = &glyphTableCorners[span.firstCorner];
    // Plain bytes are signed steps from the previous index, starting at 0; the marker brings an
    // absolute index, low byte first. Bytes 5, 3, -128, 44, 1, -2 give 5, 8, 300, 298.
    int previous = 0;
    for (int i = 0; i < entry[5]; ++i) {
        if (*bytes == -128) {
            previous = static_cast<unsigned char>(bytes[1]) | static_cast<unsigned char>(bytes[2])
                                                                  << 8;
            bytes += 3;
        } else {
            previous += *bytes++;
        }
        t->corners.push_back(previous);
    }
    // An index past the vertices would be a table that does not belong to this reader.
    for (int index : t->corners)
        if (index < 0 || index >= static_cast<int>(t->vertices.size())) t->failed = true;
    // A failed tessellation still returns true, with outline and advance filled in; callers must
    // check the flag too.
    if (t->failed) t->corners.clear();
    return true;
}
