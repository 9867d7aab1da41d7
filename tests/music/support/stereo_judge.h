#pragma once
// Judges a stereo render of a playback test module by the module's own oracle, without any
// other player:
//   - left equals right: the effect under test plays on the left, a recording of the same
//     notes as the tracker played them on the right. Every 10 ms the two sides must have the
//     same level shape (the energy of 30 ms around the frame, within LEVEL_TOLERANCE of what
//     the other side spans from the frame before to the frame after, so notes may start a few
//     milliseconds apart) and, where both sound steadily, the same spectrum (2048 points,
//     magnitudes up to 10 kHz, compared by cosine similarity with the other side's frame
//     before, at or after). A semitone off gives a similarity near 0.77 on these samples, a
//     vibrato of half the depth about 0.88; two renders of the same notes stay above 0.95.
//   - silent: two channels cancel, or a note must never sound. The 10-ms levels of the louder
//     side must stay low for nearly the whole render: a percentile, so that a click where a
//     sample starts or a volume jumps does not count.
// Ramps and interpolation differ by design: one or two bad frames in a row (a click, a note
// that ends one ramp sooner) are forgiven unless they add up; what fails is a run of mismatch
// long enough to hear or too many bad frames in all.
//
// The recordings are 8-bit: their quietest step lies about 42 dB below full scale, and where a
// note fades below that the recording is silent while a player still sounds. So the left-equals-
// right check takes levels relative to the render's loudest 10 ms, judges only frames within
// ACTIVE_BELOW_PEAK of it and compares levels clipped LEVEL_FLOOR_BELOW_PEAK below it (an
// overall gain of the mixer does not matter either); the silent check is absolute, with the
// residue of two cancelling 8-bit channels (about -50 dB) below its limit.
#include <cstdint>
#include <string>
#include <vector>

namespace judge {

constexpr int FRAME = 2048;                   // spectrum length, 46 ms at 44,100 Hz
constexpr double HOP_SECONDS = 0.010;         // one level and one spectrum per 10 ms
constexpr double ACTIVE_BELOW_PEAK = 30;      // dB: quieter 10 ms on both sides are not judged
constexpr double LEVEL_FLOOR_BELOW_PEAK = 36; // dB: levels are clipped here before comparing
constexpr double LEVEL_TOLERANCE = 6;         // dB between the two sides' level shapes
constexpr double SPECTRUM_TOLERANCE = 0.9;    // least cosine similarity of the two spectra
constexpr int FORGIVEN_RUN = 2;               // bad frames in a row that are forgiven (20 ms)
constexpr double BAD_FRACTION_LIMIT = 0.03;   // of the judged frames, in runs longer than that
constexpr double TOTAL_BAD_LIMIT = 0.10;      // of the judged frames, in runs of any length
constexpr int BAD_RUN_LIMIT = 4;              // frames in a row: 40 ms, two ticks at 125 BPM
constexpr double SILENT_PERCENTILE = 0.95;    // of the 10-ms levels of the louder side...
constexpr double SILENT_LIMIT_DB = -40;       // ...must lie below this, in dB of full scale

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
    int inLongRuns = 0;        // bad frames in runs longer than FORGIVEN_RUN
    int longestBadRun = 0;     // consecutive bad frames
    double longestRunAt = 0;   // seconds where that run starts
    double meanSimilarity = 1; // over the frames where both sides sound
    double peakDb = -200;      // loudest 10 ms of either side, dB of full scale
    bool passed = false;
    std::string line() const; // the figures in one line

    struct Frame {                                   // one judged 10-ms frame, for a closer look
        double seconds, leftDb, rightDb, similarity; // similarity -1 where one side is quiet
        bool levelBad, spectrumBad;
    };
    std::vector<Frame> frames;
};

struct SilentFigures {
    double percentileDb = -200; // SILENT_PERCENTILE of the 10-ms levels, dB of full scale
    double peakDb = -200;
    bool passed = false;
    std::string line() const;
};

// untilSeconds: frames from there on are not judged (the peak is still the whole render's).
LeftRightFigures judgeLeftEqualsRight(const StereoRender& render, double untilSeconds = 1e9);
SilentFigures judgeSilent(const StereoRender& render);

// Reads a 16-bit stereo WAV file; false (with `why`) when it is not one.
bool readWav(const std::string& path, StereoRender* render, std::string* why);

} // namespace judge
