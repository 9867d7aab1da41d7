// The show's entry on the web. A browser cannot wait inside a question or a loop, so the page
// (invite.html) asks "Fullscreen?" and "Music?" itself, then calls inviteWebStart with the
// answers, and runs one pass of the main loop per animation frame through inviteWebFrame
// (and from a timer while the tab is hidden, so that the timeline keeps going as it does on
// the native platforms). The last pass tears the show down.
#include "app/show.h"
#include "app/show_music.h"
#include "app/timeline.h"
#include "platform/audio.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "scenes/show_state.h"

#include <emscripten/emscripten.h>

namespace {

bool running = false;
bool musicOn = false;

} // namespace

// Starts the show with the page's answers; 1 when it runs, 0 when the window could not be
// made (its message is on the page).
extern "C" EMSCRIPTEN_KEEPALIVE int inviteWebStart(int fullScreen, int music) {
    if (running) return 1;
    platform::useSystemTimer();
    platform::installAudioDevice();
    quitRequested = 0;
    musicOn = music != 0;
    // Where the browser would not run its audio at 44,100 Hz, the player mixes at the rate
    // the audio context has.
    const int rate = platform::deviceRate();
    setMusicRate(rate > 0 ? rate : SHOW_RATE);
    if (!startShow(fullScreen != 0, musicOn)) return 0;
    running = true;
    return 1;
}

// One pass; 0 once the show has ended (a key, or the end of the timeline) and is torn down.
extern "C" EMSCRIPTEN_KEEPALIVE int inviteWebFrame() {
    if (!running) return 0;
    if (runPass()) return 1;
    endShow(musicOn);
    running = false;
    return 0;
}

// The page's own request to end the show (the viewer left full screen): as a close request.
extern "C" EMSCRIPTEN_KEEPALIVE void inviteWebQuit() {
    platform::postQuit();
}

// The timeline's time in seconds, for the page's figures.
extern "C" EMSCRIPTEN_KEEPALIVE float inviteWebDemoTime() {
    return demoTime;
}

int main() {
    return 0;
}
