// gl-cases OUT: draws each scene of tests/web/gl_cases.h in the show's own window (640 x 480,
// windowed) and writes it as OUT/case_N.png, read from the back buffer before the swap.
#include "app/gl_window.h"
#include "gfx/read_back.h"
#include "tests/web/gl_cases.h"
#include "tools/capture/png_file.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gl-cases OUT\n");
        return 2;
    }
    mainWindow = new GlWindow("gl cases", 0, 0, 640, 480, 32, false);
    if (!mainWindow->created()) return 1;
    int failed = 0;
    for (int i = 0; i < glCaseCount(); ++i) {
        drawGlCase(i);
        RgbImage image;
        image.width = 640;
        image.height = 480;
        std::vector<std::uint8_t> rgba;
        readBackRgba(640, 480, GL_BACK, &rgba);
        image.rgb = rgbTopDown(rgba, 640, 480);
        if (!writePng(std::string(argv[1]) + "/case_" + std::to_string(i) + ".png", image))
            failed = 1;
        mainWindow->swapBuffers();
    }
    delete mainWindow;
    return failed;
}
