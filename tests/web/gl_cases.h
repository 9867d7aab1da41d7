#pragma once
// Small scenes, each exercising a part of OpenGL 1.1 that the show draws with (lighting,
// texture generation, environments, display lists, depth, culling, blending). The same code
// draws them natively (gl-cases, Mesa) and in the browser (gl_cases.html, the OpenGL 1.1
// layer over WebGL), so that the layer is compared with the fixed-function pipeline itself.
// Context current, 640 x 480.

int glCaseCount();
const char* glCaseName(int index);

// Draws case `index` into a cleared frame from OpenGL's initial state; finished on return.
void drawGlCase(int index);
