#pragma once
// Shared set-up of the drawing tests: the program's real window (640 x 480, windowed) with its
// context current and the show's initial GL state, plus ways to read back what was drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // rows top first, 3 bytes a pixel

    const std::uint8_t* at(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
    // Mean of the three channels over the rectangle [x0, x1) x [y0, y1).
    double meanBrightness(int x0, int y0, int x1, int y1) const;
};

class GlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
};

// Reads the 640 x 480 back buffer, top row first.
RgbImage readBackBuffer();
bool writePng(const std::string& path, const RgbImage& image);
bool readPng(const std::string& path, RgbImage* image);

int stackDepth(unsigned which); // GL_MODELVIEW_STACK_DEPTH and the like
int currentMatrixMode();
// Every pending GL error, in order; empty when there is none.
std::vector<unsigned> takeGlErrors();
