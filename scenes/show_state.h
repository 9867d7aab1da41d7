#pragma once
// The state that the show's loop and its scenes share: the time of the frame, which the loop
// sets once per frame before any scene runs, and the angles that the scenes (and the frame
// clock, frame_clock.h) advance. Main thread only.

extern float demoTime;      // seconds since the frame clock started, set once per frame
extern float swayPhase;     // degrees, advanced by the text scenes
extern float backdropAngle; // degrees, advanced by the backdrop scenes
extern float meshAngle;     // degrees, advanced by endFrame and the mesh scenes
