// The browser half of the OpenGL 1.1 layer test: the scenes of gl_cases.h drawn through the
// layer over WebGL in the show's own window (the page's canvas); gl_cases.html takes each.
#include "app/gl_window.h"
#include "tests/web/gl_cases.h"

#include <emscripten/emscripten.h>

extern "C" EMSCRIPTEN_KEEPALIVE int glCasesBegin() {
    mainWindow = new GlWindow("gl cases", 0, 0, 640, 480, 32, false);
    return mainWindow->created() ? glCaseCount() : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* glCasesDraw(int index) {
    drawGlCase(index);
    return glCaseName(index);
}
