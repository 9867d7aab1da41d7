#pragma once
// The letters built into the program: for each byte code the outline and the filled area's
// triangles of the face that the build machine's native layer chose (make-glyph-table writes
// them into the glyph table at build time). The font draws them where no system face can be
// used, and the web page, which reads no font files, always. Any thread; the table is
// read-only.
#include "gfx/glyph_tessellation.h"
#include "platform/glyph_outline.h"

// "Family Style" of the face the table was made from, e.g. "Lato Black".
const char* builtinGlyphFaceName();

// Fills `outline` with the character of byte `code` and `t` with the triangles GLU made of its
// filled area (its vertices: the outline's points, then those GLU added). False, with both
// empty, when the code stands for no character of the face; a space gives no contours and its
// advance.
bool loadBuiltinGlyph(unsigned char code, platform::GlyphOutline* outline, GlyphTessellation* t);
