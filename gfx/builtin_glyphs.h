#pragma once
// The letters built into the program: for each byte code the outline of the face that the
// build machine's native layer chose (make-glyph-table writes its curves into the glyph table
// at build time), flattened as a system face's are. The font draws them where no system face
// can be used, and the web page, which reads no font files, always. Any thread; the table is
// read-only.
#include "platform/glyph_outline.h"

// "Family Style" of the face the table was made from, e.g. "Lato Black".
const char* builtinGlyphFaceName();

// Fills `outline` with the character of byte `code`, its points on a grid of
// BUILTIN_GLYPH_GRID to the em. False, with an empty outline, when the code stands for no
// character of the face; a space gives no contours and its advance.
bool loadBuiltinGlyph(unsigned char code, platform::GlyphOutline* outline);

// The built-in letters' grid: a few hundredths of a pixel on the largest word, and exact in a
// float, so that every platform's tessellator is handed the very same points.
const float BUILTIN_GLYPH_GRID = 16384.0f;
