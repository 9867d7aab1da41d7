/*
 * Installs the test timer, starts the show with stdout silenced, and later ends it only if it
 * started.
 */
#include "tests/gl/support/show_environment.h"

#include "app/show.h"
#include "platform/timer.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

bool ShowEnvironment::started = false;

void ShowEnvironment::SetUp() {
    if (!std::getenv("DISPLAY")) return;
    platform::setTimerSource(timer);
    // Flushing before and after the swap keeps earlier text out of /dev/null and text from
    // startShow off the real output.
    std::fflush(stdout);
    const int saved = dup(fileno(stdout));
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, fileno(stdout));
    started = startShow(false, false);
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    close(null);
}

void ShowEnvironment::TearDown() {
    if (started) endShow(false);
    started = false;
    platform::setTimerSource(nullptr);
}
