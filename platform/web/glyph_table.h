#pragma once
// The 3-D font's glyphs as the build machine's native layer saw them (make-glyph-table): for
// each byte code 0 to 254 its outline and the GLU tessellator's callbacks for its filled area.
// The web build reads its glyph outlines from here and its tessellator replays the callbacks.

// "Family Style" of the face the table was made from.
extern const char glyphTableFace[];

// Six ints per code: present (the code stands for a character of the face), failed (the
// tessellator reported an error), point count, contour count, count of vertices the
// tessellator added, count of triangle corners. Each code's data follows the previous one's
// in the arrays below.
extern const int glyphTableEntries[];
extern const float glyphTableAdvances[];             // one per code, in ems
extern const float glyphTablePoints[];               // x, y of each outline point
extern const unsigned short glyphTableContourEnds[]; // per contour: one past its last point
extern const float glyphTableCombined[];             // x, y of each vertex the tessellator added
extern const unsigned short glyphTableCorners[];     // vertex index of each triangle corner

const int GLYPH_TABLE_CODES = 255;
const int GLYPH_TABLE_FIELDS = 6;
