// The byte format of the built-in letters: glyphs read back exactly as they were stored, with
// the points the format leaves out (implied on-curve points, closing points, repeated contours)
// put back where they were, and a damaged table is refused rather than read past its end.
#include "gfx/glyph_table_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::GlyphCurves;

struct Builder {
    GlyphCurves c;
    Builder& step(GlyphCurves::Step s, std::vector<int> points) {
        c.steps.push_back(s);
        c.coordinates.insert(c.coordinates.end(), points.begin(), points.end());
        return *this;
    }
};

TableGlyph glyph(const GlyphCurves& curves, int advance, bool fillsRight) {
    TableGlyph g;
    g.present = true;
    g.curves = curves;
    g.curves.unitsPerEm = 2048;
    g.curves.advance = advance;
    g.curves.fillsRight = fillsRight;
    return g;
}

// A contour of TrueType's kind: conics whose ends lie halfway between their controls (FreeType
// rounds an odd sum toward zero, also where it is negative), one conic ending elsewhere, and a
// last line back to the start.
GlyphCurves trueTypeContour(int dx, int dy) {
    const int c1x = dx + 900, c1y = dy + 1, c2x = dx - 5, c2y = dy + 300, c3x = dx - 2,
              c3y = dy + 301;
    Builder b;
    b.step(GlyphCurves::MOVE, {dx, dy})
        .step(GlyphCurves::LINE, {dx + 700, dy})
        .step(GlyphCurves::CONIC, {c1x, c1y, (c1x + c2x) / 2, (c1y + c2y) / 2})
        .step(GlyphCurves::CONIC, {c2x, c2y, (c2x + c3x) / 2, (c2y + c3y) / 2})
        .step(GlyphCurves::CONIC, {c3x, c3y, dx + 40, dy + 310})
        .step(GlyphCurves::LINE, {dx, dy});
    return b.c;
}

std::vector<TableGlyph> sampleGlyphs() {
    std::vector<TableGlyph> glyphs(GLYPH_TABLE_CODES);
    // A letter with two contours, the second one repeating the first further on.
    GlyphCurves letter = trueTypeContour(10, 20);
    const GlyphCurves again = trueTypeContour(1010, -7);
    letter.steps.insert(letter.steps.end(), again.steps.begin(), again.steps.end());
    letter.coordinates.insert(letter.coordinates.end(), again.coordinates.begin(),
                              again.coordinates.end());
    glyphs['A'] = glyph(letter, 1400, true);
    // The same contour in another letter, far away and with far points (several bytes each).
    glyphs['B'] = glyph(trueTypeContour(-100000, 250000), 1300, true);
    // Cubics, and a contour whose last step does not end at its start.
    Builder cubic;
    cubic.step(GlyphCurves::MOVE, {0, 0})
        .step(GlyphCurves::CUBIC, {100, 0, 200, 100, 200, 200})
        .step(GlyphCurves::LINE, {0, 200})
        .step(GlyphCurves::MOVE, {500, 500})
        .step(GlyphCurves::LINE, {600, 500})
        .step(GlyphCurves::LINE, {600, 600});
    glyphs['c'] = glyph(cubic.c, 900, false);
    // A space: an advance, no steps.
    glyphs[' '] = glyph(GlyphCurves{}, 512, true);
    return glyphs;
}

void expectSame(const std::vector<TableGlyph>& a, const std::vector<TableGlyph>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("code " + std::to_string(i));
        EXPECT_EQ(a[i].present, b[i].present);
        if (!a[i].present) continue;
        EXPECT_EQ(a[i].curves.steps, b[i].curves.steps);
        EXPECT_EQ(a[i].curves.coordinates, b[i].curves.coordinates);
        EXPECT_EQ(a[i].curves.advance, b[i].curves.advance);
        EXPECT_EQ(a[i].curves.fillsRight, b[i].curves.fillsRight);
        EXPECT_EQ(a[i].curves.unitsPerEm, b[i].curves.unitsPerEm);
    }
}

TEST(GlyphTableFormat, GlyphsReadBackExactly) {
    const std::vector<TableGlyph> glyphs = sampleGlyphs();
    const std::vector<unsigned char> bytes = encodeGlyphTable(glyphs);
    std::vector<TableGlyph> back;
    ASSERT_TRUE(decodeGlyphTable(bytes.data(), bytes.size(), &back));
    expectSame(glyphs, back);

    // A repeated contour costs a few bytes (which contour, where), not its points again.
    std::vector<TableGlyph> once = glyphs;
    once['A'] = glyph(trueTypeContour(10, 20), 1400, true);
    std::vector<TableGlyph> none = once;
    none['A'] = glyph(GlyphCurves{}, 1400, true);
    const std::size_t contour = encodeGlyphTable(once).size() - encodeGlyphTable(none).size();
    EXPECT_GT(contour, 12u);
    EXPECT_LE(bytes.size() - encodeGlyphTable(once).size(), 6u);
}

TEST(GlyphTableFormat, ADamagedTableIsRefused) {
    const std::vector<unsigned char> bytes = encodeGlyphTable(sampleGlyphs());
    std::vector<TableGlyph> back;
    // Cut short anywhere.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + n);
        EXPECT_FALSE(decodeGlyphTable(cut.data(), cut.size(), &back)) << n << " bytes";
    }
    // A letter that names a contour that is not there: code 0 claims one contour, a copy of
    // contour 7.
    const std::vector<unsigned char> dangling = {16, 1 | 1 << 2, 0, 8, 0, 0};
    EXPECT_FALSE(decodeGlyphTable(dangling.data(), dangling.size(), &back));
    // A number that never ends.
    const std::vector<unsigned char> endless(12, 0xFF);
    EXPECT_FALSE(decodeGlyphTable(endless.data(), endless.size(), &back));
}

} // namespace
