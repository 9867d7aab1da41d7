#pragma once
// A framebuffer object of any size the GL implementation can draw, for captures larger than
// the show's 640 x 480 window. Bound around each pass, it takes the place of the back buffer:
// the scenes draw into it at its own size with the viewport widened to it (the projection
// only depends on the 4:3 aspect, which stays), and like the window's buffer it keeps its
// image from one frame to the next, which the show's trails need. It is unbound before the
// swap, so the window's own buffers and the swap go on as always. Main thread, context current.
#include <string>

class OffscreenTarget {
  public:
    OffscreenTarget() = default;
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // Makes the buffers, cleared to black. False when this GL cannot draw width x height;
    // *why then says so.
    bool create(int width, int height, std::string* why);
    // Draws into the buffers from now on, over the whole of them.
    void bind();
    // Back to the window's buffers and its 640 x 480 viewport.
    void unbind(int windowWidth, int windowHeight);

  private:
    unsigned framebuffer = 0;
    unsigned colour = 0;
    unsigned depth = 0;
    int w = 0;
    int h = 0;
};
