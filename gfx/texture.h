#pragma once
// An OpenGL texture made from a block of pixels, with its own copy of them. Bytes go to
// OpenGL in the order the picture stores them (TGA blue-green-red-alpha reaches it as RGBA).
// Main thread, context current.
#include <cstdint>

class Texture {
  public:
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0; // 4 or 3 give an image; any other value leaves the texture empty
    unsigned textureName = 0;
    std::uint8_t* pixels = nullptr; // own copy, top row first

    Texture(int width, int height, int bytesPerPixel, const std::uint8_t* pixels);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Binds it with linear filtering and repeat wrapping.
    void bind();
    // Draws it over the whole viewport; leaves culling, lighting and depth test off,
    // 2-D texturing on, colour white, matrix mode model-view, both matrices as they were.
    void drawFullScreen();
    // Frees the pixel copy; the texture object lives until the context ends.
    void release();

  private:
    void upload();
};
