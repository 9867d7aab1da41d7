#pragma once
// A picture read from an embedded uncompressed true-colour TGA (image type 2, 16, 24 or 32
// bits, no ID, no colour map), its rows reordered so that the top row comes first. Pixel
// bytes keep the file's order (blue, green, red, alpha). Main thread, at start-up.
#include <cstddef>
#include <cstdint>
#include <cstdio>

class TgaImage {
  public:
    bool fileClosed = true;    // set again by closeFile; nothing reads it
    std::FILE* file = nullptr; // never opened by this program; closeFile closes it if set
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bytesPerPixel = 0; // 2, 3 or 4 after a successful load
    std::uint8_t header[18];         // the header read by the last load
    std::uint8_t* pixels = nullptr;  // width * height * bytesPerPixel bytes, top row first

    TgaImage() = default;
    ~TgaImage();
    TgaImage(const TgaImage&) = delete;
    TgaImage& operator=(const TgaImage&) = delete;

    // Loads the embedded resource `id`; false when it is missing or refused.
    bool loadResource(std::uint16_t id);
    // Loads from a block of bytes holding a TGA file, with the same rules.
    bool loadBytes(const std::uint8_t* bytes, std::size_t size);
    void release();
    void closeFile();
    // Exchanges row i with row height-1-i for the upper half of the rows.
    void flipVertical();
};
