/*
 * Turns a byte code into a flattened outline taken from the glyph table built into the program.
 * The first request decodes the whole table and keeps it; each request then flattens that code's
 * curves afresh and rounds the points to the grid. Only the decoded table is kept between calls.
 */
#include "gfx/builtin_glyphs.h"

#include "gfx/glyph_flattening.h"
#include "gfx/glyph_table.h"
#include "gfx/glyph_table_format.h"

#include <cmath>
#include <vector>

namespace {

// The table, decoded once; no glyphs where it does not read back.
const std::vector<TableGlyph>& tableGlyphs() {
    static const std::vector<TableGlyph> glyphs = [] {
        std::vector<TableGlyph> decoded;
        // A failed decode can leave some codes filled in, so all are reset to absent; the full
        // length stays, because loadBuiltinGlyph indexes by code.
        if (!decodeGlyphTable(glyphTableBytes, glyphTableSize, &decoded))
            decoded.assign(GLYPH_TABLE_CODES, TableGlyph{});
        return decoded;
    }();
    return glyphs;
}

// Moves the outline's points onto the grid; points that fall together there are one, and a
// contour left with fewer than three points is dropped.
void snapToGrid(platform::GlyphOutline* outline) {
    // For example, 0.3 goes to 4915 / 16384, about 0.29999.
    auto snap = [](float v) {
        return static_cast<float>(std::lround(v * BUILTIN_GLYPH_GRID)) / BUILTIN_GLYPH_GRID;
    };
    std::vector<platform::GlyphPoint> points;
    std::vector<int> ends;
    int start = 0;
    for (int end : outline->contourEnds) {
        const std::size_t first = points.size();
        for (int i = start; i < end; ++i) {
            const platform::GlyphPoint p = {snap(outline->points[i].x), snap(outline->points[i].y)};
            // Compares only within this contour, hence the test against first.
            if (points.size() > first && points.back().x == p.x && points.back().y == p.y) continue;
            points.push_back(p);
        }
        if (points.size() > first + 1 && points.back().x == points[first].x &&
            points.back().y == points[first].y)
            points.pop_back();
        if (points.size() < first + 3)
            points.resize(first);
        else
            ends.push_back(static_cast<int>(points.size()));
        start = end;
    }
    outline->points = points;
    outline->contourEnds = ends;
}

} // namespace

const char* builtinGlyphFaceName() {
    return glyphTableFace;
}

bool loadBuiltinGlyph(unsigned char code, platform::GlyphOutline* outline) {
    *outline = platform::GlyphOutline{};
    if (code >= GLYPH_TABLE_CODES) return false;
    const TableGlyph& g = tableGlyphs()[code];
    if (!g.present) return false;
    flattenGlyph(g.curves, outline);
    // Only the points are rounded; the advance keeps its flattened value.
    snapToGrid(outline);
    return true;
}
