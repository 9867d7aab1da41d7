#pragma once
// The OpenGL state the show starts from, and the clear-or-darken step that the scenes begin
// with. Main thread, context current.

// Sets the fixed state once, after the window has opened.
void initGlState();

// Clears the buffers of clearMask, then clears the colour buffer (alpha of 1 or more) or
// darkens it with a black quad of that alpha. Afterwards, unless it cleared: model-view =
// translation by (0, 0, -1), colour (0, 0, 0, alpha), texturing and lighting off, depth test
// and culling on, blending off with the blend function (SRC_ALPHA, ONE_MINUS_SRC_ALPHA).
void fadeScreen(float alpha, unsigned clearMask);
