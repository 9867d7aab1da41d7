#pragma once
// The letters built into the program, as the build machine's native layer saw them
// (make-glyph-table writes the definitions at build time): for each byte code 0 to 254 its
// outline and the GLU tessellator's triangles of its filled area. Read through
// gfx/builtin_glyphs.h.

// "Family Style" of the face the table was made from.
extern const char glyphTableFace[];

// Six ints per code: present (the code stands for a character of the face), failed (the
// tessellator reported an error), point count, contour count, count of vertices the
// tessellator added, count of triangle corners. Each code's data follows the previous one's
// in the arrays below.
extern const int glyphTableEntries[];
extern const float glyphTableAdvances[]; // one per code, in ems
extern const short glyphTablePoints[];   // x, y of each outline point, GLYPH_TABLE_UNITS to the em
extern const unsigned short glyphTableContourEnds[]; // per contour: one past its last point
extern const float glyphTableCombined[];             // x, y of each vertex the tessellator added
// The vertex index of each triangle corner: a byte with its difference from the glyph's
// previous corner, or the byte -128 and the index in the two bytes after it, low byte first.
extern const signed char glyphTableCorners[];

// The outline points' grid.
const float GLYPH_TABLE_UNITS = 16384.0f;
const int GLYPH_TABLE_CODES = 255;
const int GLYPH_TABLE_FIELDS = 6;
