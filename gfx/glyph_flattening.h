#pragma once
// A glyph's curves cut into the straight segments that the font draws: each curve into as many
// pieces as it takes for none of them to stray from it by more than one design unit, the
// points scaled to an em of 1. The same for a system face and for the letters built into the
// program. Any thread; no system call.
#include "platform/glyph_outline.h"

// Fills `outline` from `curves`: closed contours without repeated points or zero-length
// segments, each with the filled area on its left; contours that enclose no area are left
// out.
void flattenGlyph(const platform::GlyphCurves& curves, platform::GlyphOutline* outline);
