// Start-up time and the empty loop's frame time.
//
//   bench_startup [RUNS]
//
// Start-up: from the moment the process is started to the end of its first swapped frame,
// with both questions answered at once (windowed, no music): each run starts this program
// again as a child that goes through the show's start-up and its first pass. The empty loop:
// clear and swap in the show's window, the baseline beside which frame times are read.
// Needs a display; run it under Xvfb with LP_NUM_THREADS=2 to match the figures we quote.
// This program stays connected to the display while the runs go on: an X server whose last
// client leaves resets itself (Xvfb does unless started with -noreset), and each run would
// otherwise wait 40-50 ms for that reset before its connection is accepted, a wait that a
// viewer's desktop, where other programs are always connected, never has.
#include "app/gl_window.h"
#include "app/shader_warm_up.h"
#include "app/show.h"
#include "app/timeline.h"
#include "bench/common/timing.h"
#include "platform/window.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using timing::median;
using timing::nowMs;

// The child: start-up and one pass, then the time at which the first frame was swapped.
int child(int writeFd) {
    // As the show starts: the warm-up's copy first (it then draws beside this start-up).
    startShaderWarmUp();
    if (!startShow(false, false)) return 1;
    runPass();
    glFinish();
    double swapped = nowMs();
    dprintf(writeFd, "%.6f\n", swapped);
    // The empty loop: clear and swap, as fast as swapping allows.
    std::vector<double> frames;
    double last = nowMs();
    for (int i = 0; i < 300; ++i) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFlush();
        mainWindow->swapBuffers();
        glFinish();
        double t = nowMs();
        frames.push_back(t - last);
        last = t;
    }
    dprintf(writeFd, "%.6f\n", median(frames));
    quitRequested = 1;
    endShow(false);
    endShaderWarmUp();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return child(std::atoi(argv[2]));
    int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    if (runs < 1) runs = 10;
    if (!platform::registerWindowClass("bench_startup")) {
        std::fprintf(stderr, "bench_startup: no display (%s)\n", platform::lastWindowError());
        return 1;
    }
    std::vector<double> startups, emptyFrames;
    for (int r = 0; r < runs; ++r) {
        int fds[2];
        if (pipe(fds) != 0) return 1;
        std::string fd = std::to_string(fds[1]);
        char* args[] = {argv[0], const_cast<char*>("--child"), const_cast<char*>(fd.c_str()),
                        nullptr};
        double started = nowMs();
        pid_t pid = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, args, environ) != 0) return 1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        FILE* in = fdopen(fds[0], "r");
        double swapped = 0, empty = 0;
        bool ok = std::fscanf(in, "%lf", &swapped) == 1 && std::fscanf(in, "%lf", &empty) == 1;
        std::fclose(in);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "bench_startup: the show could not start (no display?)\n");
            return 1;
        }
        startups.push_back(swapped - started);
        emptyFrames.push_back(empty);
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("start-up to first swapped frame: median %.1f ms, best %.1f ms over %d runs "
                "(goal under 120 ms at two llvmpipe threads)\n",
                median(startups), *std::min_element(startups.begin(), startups.end()), runs);
    std::printf("empty loop (clear and swap): median %.3f ms a frame (LP_NUM_THREADS=%s)\n",
                median(emptyFrames), threads ? threads : "unset");
    return 0;
}
