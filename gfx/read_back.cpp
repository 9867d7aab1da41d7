/*
 * Copies a rectangle of the current read buffer into a byte vector, and turns such a copy into
 * picture order by dropping alpha and reversing the rows.
 */
#include "gfx/read_back.h"

#include <GL/gl.h>
#include <cstddef>

void readBackRgba(int width, int height, unsigned buffer, std::vector<std::uint8_t>* rgba) {
    rgba->resize(std::size_t(width) * height * 4);
    // No padding between rows, so the data fills exactly the size set above.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(buffer);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
}

std::vector<std::uint8_t> rgbTopDown(const std::vector<std::uint8_t>& rgba, int width, int height) {
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // With height 480, output row 0 comes from input row 479.
        const std::uint8_t* from = &rgba[std::size_t(height - 1 - y) * width * 4];
        std::uint8_t* to = &rgb[std::size_t(y) * width * 3];
        for (int x = 0; x < width; ++x) {
            to[3 * x] = from[4 * x];
            to[3 * x + 1] = from[4 * x + 1];
            to[3 * x + 2] = from[4 * x + 2];
        }
    }
    return rgb;
}
