#pragma once
// The byte format of the letters built into the program (gfx/glyph_table.h): for each byte
// code 0 to 254 the curves of its character as the face describes them, in its design units,
// so that flattening them gives exactly the outline the face gives. Small integers, most of a
// byte each: every point as its difference from the one before, TrueType's implied on-curve
// points and each contour's closing point left out, and a contour that repeats an earlier one
// (an accent, the letter under it) as that contour moved. Any thread.
#include "platform/glyph_outline.h"

#include <cstddef>
#include <vector>

const int GLYPH_TABLE_CODES = 255; // codes 0 to 254, as the font builds them

struct TableGlyph {
    bool present = false; // the code stands for a character of the face
    platform::GlyphCurves curves;
};

// The bytes of GLYPH_TABLE_CODES glyphs, which must share one unitsPerEm.
std::vector<unsigned char> encodeGlyphTable(const std::vector<TableGlyph>& glyphs);

// The glyphs of `size` bytes made by encodeGlyphTable. False where the bytes end early or name
// a contour that is not there.
bool decodeGlyphTable(const unsigned char* bytes, std::size_t size,
                      std::vector<TableGlyph>* glyphs);
