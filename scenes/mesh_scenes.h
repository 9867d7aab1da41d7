#pragma once
// The scenes of the show that are not words: the Enneper surfaces, the knots and the turning
// backdrop. The timeline calls each routine once per frame while demoTime lies in its
// window. A routine prepares the frame (mostly by darkening the previous image, which leaves
// the trails), sets the state it needs, inherits the rest from the routine before it, draws,
// and advances its angles by multiples of frameClock.timeStep. Each ends with GL_MODELVIEW
// selected and both matrix stacks at the depths it found. Main thread, context current,
// meshes built and textures created.

// 0 to 12.6 s: the three surfaces, twice each, object-linear texture, modulated.
void drawEnneperTrio();
// 12.6 to 25.5 s: the same in the blend texture environment, the second surface backwards.
void drawEnneperTrioBlended();
// 25.5 to 51 s: textures[2] over the whole screen through a turning texture matrix; the
// invitation words follow it in the same frame.
void drawRotatingBackdrop();
// 51 to 76.7 s: knots[0] three times, sphere-mapped, blended, without depth test.
void drawKnotTrio();
// 76.7 to 102.7 s: knots[2] once on a cleared screen, sphere-mapped, depth-tested.
void drawTexturedKnot();
// 102.7 to 128 s: knots[1] four times over the previous image, depth-tested and culled.
void drawKnotQuartet();
// 102.7 to 128 s, after the quartet: the three knots added with their own texture
// coordinates, then surfaces[0].
void drawAdditiveKnots();
// 128 to 143 s: the three surfaces, twice each, sphere-mapped.
void drawEnneperFinale();
