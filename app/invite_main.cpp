// The program's flow: the warm-up's copy, the display, the two questions, the show, and the
// exit code that says how it ended. The show's own steps are in show.cpp.
#include "app/invite_main.h"

#include "app/gl_window.h"
#include "app/questions.h"
#include "app/shader_warm_up.h"
#include "app/show.h"
#include "music/sound_output.h"
#include "platform/audio.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/timer.h"
#include "platform/window.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The two start-up questions. Where nobody can be asked (no box, no terminal), the show runs
// in a window with music, and says so.
void askStartQuestions(bool* fullScreenAnswer, bool* musicAnswer) {
    *fullScreenAnswer = false;
    *musicAnswer = true;
    std::string why;
    Reply fullScreen = askUser("Fullscreen?", "FullScreen?", platform::BoxIcon::Question, &why);
    if (fullScreen == Reply::Unasked) {
        if (!platform::stopSignal())
            tellOnStandardError("no question can be asked (" + why +
                                "): the show runs in a window, with music");
        return;
    }
    *fullScreenAnswer = fullScreen != Reply::No;
    Reply music = askUser("Music?", "Music?", platform::BoxIcon::Question, &why);
    if (music == Reply::Unasked) {
        if (!platform::stopSignal())
            tellOnStandardError("no question can be asked (" + why + "): the show runs with music");
        return;
    }
    *musicAnswer = music != Reply::No;
}

// The display gone in the middle of the show: not even the window may be closed, so the show
// ends here, with its line, the mixing thread stopped and the device closed first.
[[noreturn]] void displayLostDuringTheShow(const char* why) {
    tellOnStandardError(std::string("the display was lost during the show (") + why +
                        "): the show ends");
    closeOutput();
    std::fflush(stdout);
    std::_Exit(1);
}

// The warm-up's copy goes when the show does, on every way out.
struct WarmUpEnds {
    ~WarmUpEnds() { endShaderWarmUp(); }
};

} // namespace

int inviteMain() {
    platform::useSystemTimer();
    // Before the display is opened: the copy opens its own.
    startShaderWarmUp();
    WarmUpEnds warmUpEnds;
    platform::installAudioDevice();
    // Without a display there is nobody to show the questions or the show to: say so before
    // asking anything.
    if (!platform::registerWindowClass(SHOW_TITLE)) {
        errorBox("Failed To Register The Window Class.");
        return 1;
    }
    bool fullScreenAnswer = false, musicAnswer = false;
    askStartQuestions(&fullScreenAnswer, &musicAnswer);
    if (int signal = platform::stopSignal()) return platform::stopExitCode(signal);
    platform::onDisplayLost(displayLostDuringTheShow);
    if (!startShow(fullScreenAnswer, musicAnswer)) {
        if (int signal = platform::stopSignal()) return platform::stopExitCode(signal);
        return windowCreationDeclined() ? 0 : 1;
    }
    while (runPass()) {
    }
    endShow(musicAnswer);
    if (int signal = platform::stopSignal()) return platform::stopExitCode(signal);
    return 0;
}
