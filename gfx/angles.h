#pragma once
// pi and the conversion from the degrees of OpenGL's rotations to the radians of sine and
// cosine, for the meshes, the scenes and their tests.

const double PI = 3.14159265358979323846;
const double DEGREES_TO_RADIANS = PI / 180.0;
