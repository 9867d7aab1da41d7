#pragma once
// Judges a stereo render of a playback test module by the module's own oracle, without any
// other player:
//   - left equals right: the effect under test plays on the left, a recording of the same
//     notes as the tracker played them on the right. Frame by frame (2048-point spectra, a hop
//     of 10 ms) the two channels must hold the same notes and pitch moves and the same 10-ms
//     level shape. Ramps, interpolation and the start of a note differ by design, so a frame
//     may match its neighbour on the other side, and short stretches of mismatch (clicks, a
//     ramp) are allowed; what fails is a stretch long enough to hear or too many bad frames.
//   - silent: two channels cancel, or a note must never sound. The 10-ms levels must stay low
//     for nearly the whole render (a percentile, so a click at a sample start or a volume jump
//     does not count).
// Levels are taken relative to the render's own loudest 10 ms for the left-equals-right check,
// so an overall gain (the mixer's headroom) does not matter; the silent check is absolute.
#include <cstdint>
#include <string>
#include <vector>

namespace judge {

// Where the thresholds lie; the figures below are checked against them.
constexpr int FRAME = 2048;                   // spectrum length, 46 ms at 44,100 Hz
constexpr double HOP_SECONDS = 0.010;         // one level and one spectrum per 10 ms
constexpr double ACTIVE_BELOW_PEAK = 30;      // dB: quieter 10 ms on both sides are not judged
constexpr double LEVEL_FLOOR_BELOW_PEAK = 36; // dB: levels are clipped here before comparing
constexpr double LEVEL_TOLERANCE = 6;         // dB between the two sides' 10-ms levels
constexpr double SPECTRUM_TOLERANCE = 0.75;   // least cosine similarity of the two spectra
constexpr double BAD_FRACTION_LIMIT = 0.03;   // of the judged frames
constexpr int BAD_RUN_LIMIT = 10;             // frames (100 ms) of mismatch in a row
constexpr double SILENT_PERCENTILE = 0.95;    // of the 10-ms levels of the louder side...
constexpr double SILENT_LIMIT_DB = -45;       // ...must lie below this, in dB of full scale

// Interleaved left, right 16-bit frames at `rate` frames a second.
struct StereoRender {
    int32_t rate = 44100;
    std::vector<int16_t> frames;
    int64_t frameCount() const { return int64_t(frames.size() / 2); }
};

struct LeftRightFigures {
    int judgedFrames = 0;      // 10-ms frames where either side is within ACTIVE_BELOW_PEAK of peak
    int levelBad = 0;          // of those, frames whose levels differ by more than LEVEL_TOLERANCE
    int spectrumBad = 0;       // frames whose spectra are less alike than SPECTRUM_TOLERANCE
    int bad = 0;               // frames bad either way
    int longestBadRun = 0;     // consecutive bad frames
    double longestRunAt = 0;   // seconds where that run starts
    double meanSimilarity = 1; // over the frames where both sides sound
    double peakDb = -200;      // loudest 10 ms of either side, dB of full scale
    bool passed = false;
    std::string line() const; // the figures in one line
};

struct SilentFigures {
    double percentileDb = -200; // SILENT_PERCENTILE of the 10-ms levels, dB of full scale
    double peakDb = -200;
    bool passed = false;
    std::string line() const;
};

LeftRightFigures judgeLeftEqualsRight(const StereoRender& render);
SilentFigures judgeSilent(const StereoRender& render);

// Reads a 16-bit stereo WAV file; false (with `why`) when it is not one.
bool readWav(const std::string& path, StereoRender* render, std::string* why);

} // namespace judge
