#pragma once
// Glyph outlines of a heavy sans-serif face, for the 3-D font. A face is found by name, with
// fallbacks, then asked for the curves of one byte code at a time (gfx/glyph_flattening.h turns
// them into the straight segments the font draws). Byte codes are read as the ANSI character
// set reads them (Windows-1252). The origin is the start of the base line. Any thread; a face
// is used by one thread at a time.
#include <vector>

namespace platform {

struct GlyphFace; // an open face of a font file

struct GlyphPoint {
    float x;
    float y;
};

// One character: closed contours of straight segments (each contour's last point joins its
// first; the point is not repeated). Every contour runs with the filled area on its left, so
// outer contours turn counter-clockwise and holes clockwise, whatever the font format.
struct GlyphOutline {
    std::vector<GlyphPoint> points; // the points of all contours, one contour after the other
    std::vector<int> contourEnds;   // for each contour, the index one past its last point
    float advance = 0.0f;           // pen movement along +x to the next character, in ems
};

// Where a glyph sits in its cell, for lists that the platform builds itself; in ems, y up.
struct GlyphListMetrics {
    float blackBoxX = 0.0f, blackBoxY = 0.0f; // the smallest box around the glyph's outline
    float originX = 0.0f, originY = 0.0f;     // its upper left corner, from the glyph's origin
    float cellIncX = 0.0f, cellIncY = 0.0f;   // how far the glyph's list moves the origin
};

// Where the platform builds solid glyph lists itself (Windows: wglUseFontOutlinesA), it builds
// list listBase + c for each code c from 0 to count - 1 from `faceName` (its character filled,
// front face at z = 0, extruded by `extrusion` along -z, then the origin moved by the advance
// along +x), fills metrics[0 .. count - 1] and returns true; needs a current context. False
// where it has no such service or it failed: the caller builds the lists from the outlines.
bool buildGlyphLists(const char* faceName, float extrusion, unsigned listBase, int count,
                     GlyphListMetrics* metrics);

// Whether the system has fonts of its own to look for faces in (a web page has none).
bool hasSystemFonts();

// Opens `faceName` if it is installed, else a black weight of Lato, else DejaVu Sans Bold. A
// face counts only where it gives the outlines of every letter and digit (a damaged file
// does not). Null when none of them can be used.
GlyphFace* openGlyphFace(const char* faceName);
void closeGlyphFace(GlyphFace* face);

// "Family Style" of the face that was opened, e.g. "Lato Black".
const char* glyphFaceName(const GlyphFace* face);

// One character as the face describes it, in its design units (unitsPerEm to the em), y up:
// each contour a MOVE to its first point, then straight and curved steps, the last of which
// ends back at that first point. A space gives no steps and its advance.
struct GlyphCurves {
    enum Step : unsigned char {
        MOVE,  // starts a contour at one point
        LINE,  // a straight segment to one point
        CONIC, // a quadratic curve: its control point, then where it ends
        CUBIC, // a cubic curve: its two control points, then where it ends
    };
    std::vector<unsigned char> steps;
    std::vector<int> coordinates; // x, y of each step's points, in the steps' order
    int unitsPerEm = 1;
    int advance = 0;         // pen movement along +x to the next character, in design units
    bool fillsRight = false; // the filled area lies on the right of the contours (TrueType)
};

// Fills `curves` with the character of byte `code`. False, with no steps, when the code stands
// for no character (control codes, the five unassigned codes of the set) or the face has no
// glyph for it.
bool loadGlyphCurves(GlyphFace* face, unsigned char code, GlyphCurves* curves);

} // namespace platform
