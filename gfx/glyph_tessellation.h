#pragma once
// The filled area of a glyph outline as the GLU tessellator gives it: non-zero winding (so
// overlapping contours such as an accent over its letter fill once), normal +z, plain
// triangles only. The outline font draws these triangles (on the web page, the page's own
// tessellator stands in for GLU's). Any thread (GLU's tessellator needs no context and the
// callbacks make no GL call); a tessellator is used by one thread at a time.
#include "platform/glyph_outline.h"

#include <GL/glu.h>
#include <vector>

struct GlyphTessellation {
    // The outline's points, then the vertices GLU adds where contours cross or touch.
    std::vector<platform::GlyphPoint> vertices;
    // Vertex indices of the triangle corners, three a triangle, in the order GLU gives them.
    std::vector<int> corners;
    bool failed = false; // GLU reported an error; the corners are then not to be used
};

// A tessellator set up for glyphs; null when GLU cannot make one. Release with gluDeleteTess.
GLUtesselator* newGlyphTessellator();

// Runs the outline's contours through the tessellator into `t`.
void tessellateGlyph(GLUtesselator* tess, const platform::GlyphOutline& outline,
                     GlyphTessellation* t);
