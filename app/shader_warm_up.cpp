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
    // The cuts first: the last frames before each row and its first ones, in order at 60
    // frames a second, so that a row's first draw meets the state the previous row's last
    // frame left (the texture bound, the blending), as it does in the show.
    for (const TimelineRow& row : timeline)
        for (int pass = -6; pass <= 6; ++pass)
            if (row.lower + pass / 60.0 > 0.0) drawAt(row.lower + pass / 60.0);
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
