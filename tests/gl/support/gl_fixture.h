#pragma once
// Shared set-up of the drawing tests: the program's real window (640 x 480, windowed) with its
// context current and the show's initial GL state, plus ways to read back what was drawn.
#include "tools/capture/png_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class GlTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
};

// Reads the 640 x 480 back buffer, top row first.
RgbImage readBackBuffer();

// Runs `invite-capture` of this build with the given arguments; its exit code.
int runCapture(const std::string& arguments);

int stackDepth(unsigned which); // GL_MODELVIEW_STACK_DEPTH and the like
int currentMatrixMode();
// Every pending GL error, in order; empty when there is none.
std::vector<unsigned> takeGlErrors();
