/*
 * Holds the shared time and angles, which start at zero.
 */
#include "scenes/show_state.h"

float demoTime = 0.0f;
float swayPhase = 0.0f;
float backdropAngle = 0.0f;
float meshAngle = 0.0f;
