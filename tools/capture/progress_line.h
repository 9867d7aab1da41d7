#pragma once
// How far a capture has come, on one line of standard error that rewrites itself, when
// standard error is a terminal: frames done of the total, the show time reached, frames a
// second, the time left. It appears once the capture has run for a second; finish wipes it.
#include <chrono>
#include <string>

class ProgressLine {
  public:
    // total: the frames the capture will simulate.
    explicit ProgressLine(long total);
    // After each frame: done frames so far, reaching showSeconds of the show.
    void update(long done, double showSeconds);
    // Clears the line, if one was shown.
    void finish();
    // Seconds since the capture began.
    double elapsed() const;

  private:
    using Clock = std::chrono::steady_clock;
    long total;
    bool terminal;
    bool shown = false;
    Clock::time_point start;
    Clock::time_point lastDrawn;
};

// "1:05" for 65 seconds, "1:02:03" past the hour.
std::string clockText(double seconds);
// "12.3 MB", "850 kB", "512 bytes".
std::string sizeText(long long bytes);
