#pragma once
// The letters built into the program, as the build machine's native layer saw them
// (make-glyph-table writes the definitions at build time): the curves of each byte code's
// character in the format of gfx/glyph_table_format.h. Read through gfx/builtin_glyphs.h.

// "Family Style" of the face the table was made from.
extern const char glyphTableFace[];

extern const unsigned char glyphTableBytes[];
extern const unsigned glyphTableSize; // bytes in glyphTableBytes
