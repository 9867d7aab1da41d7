#pragma once
// Keeps the image of the frame before across a buffer swap. The show never clears between
// frames: it darkens the previous image, so its trails need the back buffer to still hold
// that image when a new frame begins, which a driver need not do. Just before the swap the
// back buffer is copied into a texture; right after it the texture is drawn back over the
// whole viewport. Every state this touches is restored. Main thread, context current.

struct FrameKeeper {
    unsigned texture = 0; // GL texture name; 0 until the first capture
    int textureWidth = 0; // powers of two holding the viewport
    int textureHeight = 0;
    int width = 0; // the captured area, from the lower left corner
    int height = 0;

    // Copies the lower-left width x height pixels of the back buffer.
    void capture(int width, int height);
    // Draws the captured pixels back into the back buffer, pixel for pixel.
    void restore();
    // Forgets the texture (its context is gone).
    void reset();
};
