#include "app/show.h"

#include "app/assets.h"
#include "app/frame_clock.h"
#include "app/gl_state.h"
#include "app/gl_window.h"
#include "app/message_pump.h"
#include "app/timeline.h"
#include "app/timeline_state.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "platform/audio.h"
#include "platform/dialogs.h"
#include "platform/timer.h"

#include <GL/gl.h>

namespace {

const char* const TITLE = "Tremavolk Invite! by plinto/Gruvant";

bool askQuestion(const char* text, const char* caption) {
    // Anything but an explicit No counts as Yes.
    return platform::askYesNo(text, caption, platform::BoxIcon::Question) !=
           platform::BoxAnswer::No;
}

} // namespace

bool startShow(bool fullScreenAnswer, bool musicAnswer) {
    mainWindow = new GlWindow(TITLE, 0, 0, 640, 480, 32, fullScreenAnswer);
    if (!mainWindow->created()) {
        delete mainWindow;
        mainWindow = nullptr;
        return false;
    }
    initGlState();

    // The knots, each after its parameters are set; then the surfaces, which print their
    // vertices as they build.
    knots[0].build();
    knots[1].radiusScale = 4.0f;
    knots[1].build();
    knots[2].heightAmplitude = 1.0f;
    knots[2].tubeRadius = 1.0f;
    knots[2].build();
    for (EnneperMesh& surface : surfaces) surface.build();

    for (TgaImage*& image : images) image = new TgaImage;
    images[0]->loadResource(114);
    images[1]->loadResource(115);
    images[2]->loadResource(116);
    for (int i = 0; i < 3; ++i)
        textures[i] = new Texture(static_cast<int>(images[i]->width),
                                  static_cast<int>(images[i]->height),
                                  static_cast<int>(images[i]->bytesPerPixel), images[i]->pixels);
    font = new OutlineFont(0.11f, "Arial Black");

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    demoTime = 0.0f;
    swayPhase = 0.0f;
    backdropAngle = 0.0f;

    if (musicAnswer) {
        // The song's first ticks are mixed here, so the timeline's zero is the music's start.
        loadMusic("IDR_DATA4");
        playSong(loadedSong);
    }

    frameClock.start();
    return true;
}

bool runPass(BeforeSwapHook beforeSwap, void* user) {
    if (quitRequested) return false;
    pumpMessages();
    mainWindow->makeCurrent();
    demoTime = demoTimeAt(platform::milliseconds(), frameClock.startTime);
    runTimeline();
    if (demoTime >= SHOW_END) quitRequested = 1;
    glFlush();
    if (beforeSwap) beforeSwap(user);
    mainWindow->swapBuffers();
    frameClock.endFrame();
    return true;
}

void endShow(bool musicAnswer) {
    if (musicAnswer) {
        freeSong(loadedSong);
        loadedSong = nullptr;
        closeOutput();
    }
    for (int i = 2; i >= 0; --i) {
        delete textures[i];
        textures[i] = nullptr;
        delete images[i];
        images[i] = nullptr;
    }
    delete mainWindow;
    mainWindow = nullptr;
    platform::postQuit();
}

int inviteMain() {
    platform::useSystemTimer();
    platform::installAudioDevice();
    bool fullScreenAnswer = askQuestion("Fullscreen?", "FullScreen?");
    bool musicAnswer = askQuestion("Music?", "Music?");
    if (!startShow(fullScreenAnswer, musicAnswer)) return 0;
    while (runPass()) {
    }
    endShow(musicAnswer);
    return 0;
}
