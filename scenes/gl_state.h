#pragma once
// The OpenGL state the show starts from, and the clear-or-darken step that the scenes begin
// with. Main thread, context current.

// Sets the fixed state once, after the window has opened.
void initGlState();

// Clears the buffers of clearMask, then clears the colour buffer (alpha of 1 or more) or
// darkens it with a black quad of that alpha. Afterwards, unless it cleared: model-view =
// translation by (0, 0, -1), colour (0, 0, 0, alpha), texturing and lighting off, depth test
// and culling on, blending off with the blend function (SRC_ALPHA, ONE_MINUS_SRC_ALPHA).
// With an alpha of 0 the quad, which cannot change any pixel, is not drawn; the state is set
// all the same.
void fadeScreen(float alpha, unsigned clearMask);

// The drawing paths that give the same pixels for less work (the darkening of alpha 0 left
// out, the knot trio drawn so that each pixel is shaded once, flushes that let
// the rasteriser start early) are on unless turned off; the drawing tests turn them off to
// compare the frames with the plain drawing.
void setDrawingShortcuts(bool enabled);
bool drawingShortcuts();
