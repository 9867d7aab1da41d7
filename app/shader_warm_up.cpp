#include "app/shader_warm_up.h"

#include "app/show.h"
#include "app/timeline.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/timer.h"
#include "platform/window.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdint>

namespace {

// The copy's own clock: each pass is drawn at the show time it is given.
double simulatedMs = 0.0;
std::uint32_t simulatedTimer() {
    return static_cast<std::uint32_t>(std::floor(simulatedMs));
}

void drawAt(double seconds) {
    simulatedMs = seconds * 1000.0;
    runPass();
}

void warmUp() {
    platform::setBoxesEnabled(false); // nobody answers a box of the copy
    platform::setTimerSource(simulatedTimer);
    if (!startShow(false, false, false)) return;
    // The cuts first: each row's first frames, where its state meets the driver first.
    for (const TimelineRow& row : timeline)
        for (int pass = 1; pass <= 3; ++pass)
            drawAt(row.lower + pass / 60.0);
    // Then the whole show every half second, for what changes within a row (the words
    // appearing, the fades, the rows drawn together).
    for (double t = 0.5; t < SHOW_END; t += 0.5)
        drawAt(t);
    glFinish();
    // The driver writes its cache in the background: it has written everything once the
    // context and the display connection are gone.
    quitRequested = 1;
    endShow(false);
    platform::closeDisplay();
}

} // namespace

void startShaderWarmUp() {
    platform::startBackgroundProcess(warmUp);
}

void endShaderWarmUp() {
    platform::endBackgroundProcess();
}
