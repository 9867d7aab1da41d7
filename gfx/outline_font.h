#pragma once
// Solid 3-D letters: one display list per byte code, built once from the outlines of a heavy
// sans-serif face, and any byte string drawn with one call. The text scenes draw every word
// of the show with the one instance, `font`. Main thread, context current; the lists and the
// metrics live as long as the program.

// Where a glyph sits in its cell, in ems (an em is 1 unit), y up.
struct GlyphMetrics {
    float blackBoxX = 0.0f; // width of the smallest box around the glyph's outline
    float blackBoxY = 0.0f; // its height
    float originX = 0.0f;   // the box's upper left corner, from the glyph's origin
    float originY = 0.0f;
    float cellIncX = 0.0f; // how far the list moves the origin: the advance along +x
    float cellIncY = 0.0f; // always 0: text runs along +x
};

class OutlineFont {
  public:
    unsigned listBase = 0;                // first of 256 lists; list listBase + n draws byte code n
    GlyphMetrics* glyphMetrics = nullptr; // owned, 256 entries; zero for glyphs not built
    unsigned faceListBase = 0;            // 255 lists: each glyph's filled face, called by its list
    bool builtIn = false; // no system face could be used: the letters built into the program

    // Builds the lists of codes 0 to 254 from `faceName` (or its fallbacks): each draws its
    // character filled, front face at z = 0, back face at z = -extrusion, side walls between,
    // every face with its normal, then moves the model-view origin by the advance along +x.
    // The list of code 255 stays empty, as do those of codes without a character. Where no
    // system face can be used the lists are built from the letters built into the program
    // (gfx/builtin_glyphs.h), so the words always appear.
    OutlineFont(float extrusion, const char* faceName);
    ~OutlineFont(); // frees the metrics; the lists live until the context ends
    OutlineFont(const OutlineFont&) = delete;
    OutlineFont& operator=(const OutlineFont&) = delete;

    // Draws the bytes of `text` at the model-view origin, one list per byte, leaving the matrix
    // advanced by the width of the text. Leaves culling and lighting off, light 0 and 2-D
    // texturing on, the list base set and the colour white.
    void print(const char* text);
};
