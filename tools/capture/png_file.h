#pragma once
// 8-bit RGB images as PNG files, rows top first.
#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // 3 bytes a pixel, rows top first

    const std::uint8_t* at(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
    // Mean of the three channels over the rectangle [x0, x1) x [y0, y1).
    double meanBrightness(int x0, int y0, int x1, int y1) const;
};

// Writes the image as an output file (tools/common/output_file.h: complete or not at all).
// fast: the quickest compression, for long runs of frames. False on failure, with "cannot
// write PATH: REASON" in *why when it is given.
bool writePng(const std::string& path, const RgbImage& image, bool fast = false,
              std::string* why = nullptr);
bool readPng(const std::string& path, RgbImage* image);
