#pragma once
// Reading a finished frame back from OpenGL, for the capture tool and the tests that look at
// what was drawn. Main thread, context current.
#include <cstdint>
#include <vector>

// The colour buffer `buffer` (GL_BACK, or the colour attachment of a bound framebuffer),
// width x height from the lower left corner, as 8-bit RGBA with the bottom row first, as
// OpenGL gives it. Reads the back buffer before the swap: reading the front returns black on
// some drivers.
void readBackRgba(int width, int height, unsigned buffer, std::vector<std::uint8_t>* rgba);

// The same pixels as 8-bit RGB with the top row first, as pictures store them.
std::vector<std::uint8_t> rgbTopDown(const std::vector<std::uint8_t>& rgba, int width, int height);
