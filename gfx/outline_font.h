#pragma once
// Solid 3-D letters: one display list per byte code, built once from the outlines of a heavy
// sans-serif face, and any byte string drawn with one call. The text scenes draw every word
// of the show with the one instance, `font`. The outlines and their triangles can be worked
// out beforehand on any thread (FontShapes); the lists are recorded on the main thread with
// the context current, all at once or a few at a time, and they and the metrics live as long
// as the program.
#include "gfx/glyph_tessellation.h"
#include "platform/glyph_outline.h"

#include <memory>
#include <string>
#include <vector>

// Where a glyph sits in its cell, in ems (an em is 1 unit), y up.
struct GlyphMetrics {
    float blackBoxX = 0.0f; // width of the smallest box around the glyph's outline
    float blackBoxY = 0.0f; // its height
    float originX = 0.0f;   // the box's upper left corner, from the glyph's origin
    float originY = 0.0f;
    float cellIncX = 0.0f; // how far the list moves the origin: the advance along +x
    float cellIncY = 0.0f; // always 0: text runs along +x
};

// What the font's lists are made from, worked out with no context and no GL call: the outline
// of each byte code of the face (or of the letters built into the program where no system face
// can be used), the triangles of its filled area, each turned counter-clockwise seen from +z,
// and where it sits in its cell. One thread at a time; the show prepares it on its start-up
// thread while the window comes up.
struct FontShapes {
    struct Glyph {
        bool present = false; // the face has this character; nothing is recorded for it if not
        platform::GlyphOutline outline;
        GlyphTessellation triangles;
        GlyphMetrics metrics;
    };
    std::string faceName;      // as asked for: where the platform builds the lists itself
    bool builtIn = false;      // no system face could be used: the letters built into the program
    std::vector<Glyph> glyphs; // codes 0 to 254; empty where no tessellator could be made

    explicit FontShapes(const char* faceName);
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
    // The same lists from shapes prepared beforehand (the same GL calls in the same order).
    OutlineFont(float extrusion, const FontShapes& shapes);
    // The same lists again, but only their names and every glyph's metrics are taken now; the
    // lists are recorded later, a few at a time by recordLists, so that a start-up need not
    // wait for all of them before its first frame. print records whatever is still missing
    // before it draws.
    OutlineFont(float extrusion, std::unique_ptr<FontShapes> shapes);
    ~OutlineFont(); // frees the metrics; the lists live until the context ends
    OutlineFont(const OutlineFont&) = delete;
    OutlineFont& operator=(const OutlineFont&) = delete;

    // Records the lists of up to `count` more glyphs, in the order of their codes. True while
    // some are still left to record.
    bool recordLists(int count);

    // Draws the bytes of `text` at the model-view origin, one list per byte, leaving the matrix
    // advanced by the width of the text. Leaves culling and lighting off, light 0 and 2-D
    // texturing on, the list base set and the colour white.
    void print(const char* text);

  private:
    float extrusionDepth = 0.0f;
    std::unique_ptr<FontShapes> unrecorded; // the shapes while some of their lists are missing
    int nextCode = 0;                       // the next code whose list may be missing

    bool reserveLists(const FontShapes& shapes);
};
