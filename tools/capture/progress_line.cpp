/*
 * Draws the progress line from the time since construction and the frames done, and formats times
 * and sizes as short text. Calls to update are throttled, and finish wipes only a line that was
 * drawn.
 */
#include "tools/capture/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

ProgressLine::ProgressLine(long totalFrames)
    : total(totalFrames), terminal(isatty(2) == 1), start(Clock::now()), lastDrawn(start) {}

double ProgressLine::elapsed() const {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void ProgressLine::update(long done, double showSeconds) {
    if (!terminal) return;
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - start).count();
    // After the first second the line is redrawn at most every 250 ms, but the last frame is let
    // through at once.
    if (seconds < 1.0 ||
        (shown && now - lastDrawn < std::chrono::milliseconds(250) && done < total))
        return;
    lastDrawn = now;
    shown = true;
    // 50 frames of 200 in 2 s make 25 a second, so the other 150 need 6 s, shown as 0:06.
    const double rate = done / seconds;
    const double left = rate > 0 ? (total - done) / rate : 0.0;
    std::fprintf(stderr, "\r\033[Kframe %ld of %ld, show at %.1f s, %.1f frames a second, %s left",
                 done, total, showSeconds, rate, clockText(left).c_str());
    std::fflush(stderr);
}

void ProgressLine::finish() {
    if (!shown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown = false;
}

std::string clockText(double seconds) {
    // Rounding comes before the split into fields, so 59.6 s gives 1:00 and not 0:60.
    const long s = std::lround(std::max(0.0, seconds));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string sizeText(long long bytes) {
    char text[32];
    if (bytes >= 1000000)
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    else if (bytes >= 1000)
        std::snprintf(text, sizeof text, "%.0f kB", bytes / 1e3);
    else
        std::snprintf(text, sizeof text, "%lld bytes", bytes);
    return text;
}
