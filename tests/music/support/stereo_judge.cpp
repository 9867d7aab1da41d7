/*
 * Reduces a stereo render to one level per side for each 10 ms and, on request, one spectrum per
 * side, then turns those series into a verdict with figures. Both judges start from the same
 * analysis. The left-right judge asks for spectra and walks the frames in time order, counting
 * runs of mismatch, while the silent judge skips the transforms and takes a percentile of the
 * levels. The WAV reader fills the same render structure, so a file and a fresh render are
 * measured alike. Nothing is kept between calls.
 */
#include "tests/music/support/stereo_judge.h"

#include "music/wav_file.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace judge {

namespace {

using Complex = std::complex<double>;

// In-place radix-2 transform of a power-of-two length.
void fft(std::vector<Complex>& a) {
    const size_t n = a.size();
    // Bit-reversal order: j counts upwards with its carry running from the top bit down, so for n
    // = 8 the indices 1, 2, 3 pair with 4, 2, 6. The test i < j swaps each pair once; without it
    // the second visit would undo the first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Butterflies join blocks of 2, 4, 8 and so on up to n. The result is not divided by n, which
    // does not matter here because the spectra are scaled to unit length afterwards.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * M_PI / double(len);
        const Complex step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            Complex w(1, 0);
            for (size_t k = 0; k < len / 2; ++k) {
                const Complex u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// The clamp keeps digital silence finite: 1e-10 gives -200 dB, the value the peak figures start
// from.
double toDb(double rms) {
    return 20 * std::log10(std::max(rms, 1e-10));
}

// Highest spectrum bin compared: 10 kHz, where the samples of the test modules end and the
// interpolation filters begin to differ.
constexpr double TOP_HZ = 10000;

// The spectra are flat arrays in which frame k starts at k * bins; they stay empty when only
// levels were asked for.
struct Analysis {
    int hop = 441;
    int bins = 0;
    std::vector<double> dbLeft, dbRight;    // 10-ms levels, dB of full scale
    std::vector<float> specLeft, specRight; // `bins` magnitudes per frame, unit length
    int frames() const { return int(dbLeft.size()); }
};

Analysis analyse(const StereoRender& r, bool spectra) {
    Analysis a;
    a.hop = std::max(1, int(std::lround(r.rate * HOP_SECONDS)));
    const int64_t total = r.frameCount();
    // Rounds up, so a short tail gets its own frame: 1000 sample frames with a hop of 441 give 3,
    // the last holding 118. An empty render gives 0.
    const int count = int((total + a.hop - 1) / a.hop);
    a.dbLeft.resize(size_t(count));
    a.dbRight.resize(size_t(count));
    for (int k = 0; k < count; ++k) {
        double sl = 0, sr = 0;
        const int64_t from = int64_t(k) * a.hop, to = std::min(total, from + a.hop);
        for (int64_t i = from; i < to; ++i) {
            const double l = r.frames[size_t(2 * i)] / 32768.0;
            const double rr = r.frames[size_t(2 * i + 1)] / 32768.0;
            sl += l * l;
            sr += rr * rr;
        }
        // Divides by the samples really present, so a short last frame is not made to look quieter
        // than it is.
        const double n = double(std::max<int64_t>(1, to - from));
        a.dbLeft[size_t(k)] = toDb(std::sqrt(sl / n));
        a.dbRight[size_t(k)] = toDb(std::sqrt(sr / n));
    }
    if (!spectra) return a;

    // At 44,100 Hz this is 10000 * 2048 / 44100 = 464 bins. The cap of 1023 keeps the stored bins,
    // which start at transform bin 1, below the half-rate bin at low rates.
    a.bins = std::min(FRAME / 2 - 1, int(TOP_HZ * FRAME / r.rate));
    a.specLeft.assign(size_t(count) * size_t(a.bins), 0.0f);
    a.specRight.assign(size_t(count) * size_t(a.bins), 0.0f);
    std::vector<double> window(FRAME);
    for (int i = 0; i < FRAME; ++i)
        window[size_t(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / FRAME);
    std::vector<Complex> z(FRAME);
    for (int k = 0; k < count; ++k) {
        // The window is centred on the 10 ms of the frame's level.
        const int64_t start = int64_t(k) * a.hop + a.hop / 2 - FRAME / 2;
        for (int i = 0; i < FRAME; ++i) {
            const int64_t at = start + i;
            // Points beyond either end of the render count as zero: frame 0 at 44,100 Hz starts at
            // 220 - 1024 = -804. They must be written each time, since z still holds the previous
            // frame's transform.
            if (at < 0 || at >= total) {
                z[size_t(i)] = 0;
                continue;
            }
            z[size_t(i)] =
                Complex(r.frames[size_t(2 * at)], r.frames[size_t(2 * at + 1)]) * window[size_t(i)];
        }
        fft(z);
        // Left is the real part, right the imaginary part: split the one transform in two.
        double nl = 0, nr = 0;
        float* sl = &a.specLeft[size_t(k) * size_t(a.bins)];
        float* sr = &a.specRight[size_t(k) * size_t(a.bins)];
        for (int b = 0; b < a.bins; ++b) {
            // For real left and right signals, Z[m] = L + iR and conj(Z[N - m]) = L - iR, so half
            // the sum gives left and half the difference gives right in magnitude. The b + 1 skips
            // the constant (0 Hz) bin.
            const Complex p = z[size_t(b + 1)], q = std::conj(z[size_t(FRAME - b - 1)]);
            const double ml = std::abs(p + q) / 2, mr = std::abs(p - q) / 2;
            sl[b] = float(ml);
            sr[b] = float(mr);
            nl += ml * ml;
            nr += mr * mr;
        }
        // A side without energy keeps an all-zero spectrum instead of dividing by zero, and its
        // similarity to anything is then 0.
        nl = nl > 0 ? 1 / std::sqrt(nl) : 0;
        nr = nr > 0 ? 1 / std::sqrt(nr) : 0;
        for (int b = 0; b < a.bins; ++b) {
            sl[b] = float(sl[b] * nl);
            sr[b] = float(sr[b] * nr);
        }
    }
    return a;
}

// The dot product is the cosine because both spectra have unit length; magnitudes are not
// negative, so it runs from 0 to 1.
double similarity(const float* x, const float* y, int bins) {
    double dot = 0;
    for (int b = 0; b < bins; ++b)
        dot += double(x[b]) * y[b];
    return dot;
}

// Every argument arrives as a double, so counts must be printed with %.0f, never %d. Unused
// trailing arguments are ignored; a line with more than seven values has to be joined from two
// calls.
std::string format(const char* fmt, double a, double b = 0, double c = 0, double d = 0,
                   double e = 0, double f = 0, double g = 0) {
    char text[256];
    std::snprintf(text, sizeof text, fmt, a, b, c, d, e, f, g);
    return text;
}

} // namespace

LeftRightFigures judgeLeftEqualsRight(const StereoRender& render, double untilSeconds) {
    LeftRightFigures out;
    const Analysis a = analyse(render, true);
    const int n = a.frames();
    if (n == 0) return out; // nothing rendered: not passed
    for (int k = 0; k < n; ++k)
        out.peakDb = std::max({out.peakDb, a.dbLeft[size_t(k)], a.dbRight[size_t(k)]});
    // With a peak of -10 dB, levels are clipped at -46 and frames count as active above -40. A
    // wholly silent render has its peak at -200, so its frames are still active, but their zero
    // spectra score 0 and it fails.
    const double floorDb = out.peakDb - LEVEL_FLOOR_BELOW_PEAK;
    const double activeDb = out.peakDb - ACTIVE_BELOW_PEAK;
    auto level = [&](const std::vector<double>& db, int k) {
        return std::max(db[size_t(std::clamp(k, 0, n - 1))], floorDb);
    };
    // The level shape compared: the energy of 30 ms around each frame, so that where a note
    // ends one side may fade over a frame longer than the other (each ramps in its own way).
    auto smoothed = [&](const std::vector<double>& db) {
        // Averages energy, not decibels: a lone frame at -10 dB amid silence spreads to about
        // -14.8 dB over three frames. At the ends of the render the edge frame stands in for its
        // missing neighbour.
        std::vector<double> out(db.size());
        for (int k = 0; k < n; ++k) {
            double energy = 0;
            for (int d = -1; d <= 1; ++d)
                energy += std::pow(10.0, db[size_t(std::clamp(k + d, 0, n - 1))] / 10) / 3;
            out[size_t(k)] = std::max(10 * std::log10(std::max(energy, 1e-20)), floorDb);
        }
        return out;
    };
    const std::vector<double> shapeLeft = smoothed(a.dbLeft), shapeRight = smoothed(a.dbRight);
    auto spectrum = [&](const std::vector<float>& s, int k) {
        return &s[size_t(std::clamp(k, 0, n - 1)) * size_t(a.bins)];
    };
    // A frame is steady where neither side's level jumps by more than LEVEL_TOLERANCE to the
    // frame before or after: only there are the spectra compared, as a note's start and end
    // hold the ramp and the click of the note before.
    auto steady = [&](const std::vector<double>& db, int k) {
        // At the first and last frame the missing neighbour is the frame itself, so that
        // difference is 0.
        return std::fabs(level(db, k) - level(db, k - 1)) <= LEVEL_TOLERANCE &&
               std::fabs(level(db, k) - level(db, k + 1)) <= LEVEL_TOLERANCE;
    };
    double similaritySum = 0;
    int similarityCount = 0, run = 0;
    // A run of 2 adds nothing, a run of 3 adds all 3. It must be called wherever a run can stop,
    // including after the loop, or a mismatch lasting to the end would be lost.
    auto endRun = [&] {
        if (run >= FORGIVEN_RUN + 1) out.inLongRuns += run;
        run = 0;
    };
    // Clamped while still a double, because the default of 1e9 seconds would not fit an int as a
    // frame count.
    const int last = int(std::clamp(untilSeconds * render.rate / a.hop, 0.0, double(n)));
    for (int k = 0; k < last; ++k) {
        const double l = level(a.dbLeft, k), r = level(a.dbRight, k);
        // A quiet frame is neither judged nor bad, and it splits a mismatch into two separate
        // runs.
        if (std::max(l, r) <= activeDb) {
            endRun();
            continue;
        }
        ++out.judgedFrames;
        // Each side's level shape must lie within the range the other side's spans from the
        // frame before to the frame after (so a note start that falls a few milliseconds
        // apart is no fault), give or take LEVEL_TOLERANCE.
        auto outside = [&](double x, const std::vector<double>& other) {
            // If the other side reads -20, -12 and -11 dB around this frame, anything from -26 to
            // -5 is accepted.
            double lo = 1e9, hi = -1e9;
            for (int d = -1; d <= 1; ++d) {
                lo = std::min(lo, other[size_t(std::clamp(k + d, 0, n - 1))]);
                hi = std::max(hi, other[size_t(std::clamp(k + d, 0, n - 1))]);
            }
            return x < lo - LEVEL_TOLERANCE || x > hi + LEVEL_TOLERANCE;
        };
        const bool levelBad =
            outside(shapeLeft[size_t(k)], shapeRight) || outside(shapeRight[size_t(k)], shapeLeft);
        bool spectrumBad = false;
        double sim = -1;
        // Spectra are compared only where both sides are active and steady; elsewhere sim stays -1
        // and is left out of the mean.
        if (std::min(l, r) > activeDb && steady(a.dbLeft, k) && steady(a.dbRight, k)) {
            double simLeft = -1, simRight = -1;
            for (int d = -1; d <= 1; ++d) {
                simLeft = std::max(simLeft, similarity(spectrum(a.specLeft, k),
                                                       spectrum(a.specRight, k + d), a.bins));
                simRight = std::max(simRight, similarity(spectrum(a.specRight, k),
                                                         spectrum(a.specLeft, k + d), a.bins));
            }
            // The weaker direction decides, so each side has to find a match among the other's
            // three frames.
            sim = std::min(simLeft, simRight);
            similaritySum += sim;
            ++similarityCount;
            spectrumBad = sim < SPECTRUM_TOLERANCE;
        }
        out.frames.push_back({double(k) * a.hop / render.rate, l, r, sim, levelBad, spectrumBad});
        // A frame bad in both ways adds to both counts but only once to bad, so the two may sum to
        // more than bad.
        out.levelBad += levelBad;
        out.spectrumBad += spectrumBad;
        if (levelBad || spectrumBad) {
            ++out.bad;
            // The strict comparison keeps the earliest of equally long runs. A run of 3 ending at
            // frame 12 is reported as starting at frame 10, or 0.10 s.
            if (++run > out.longestBadRun) {
                out.longestBadRun = run;
                out.longestRunAt = double(k - run + 1) * a.hop / render.rate;
            }
        } else {
            endRun();
        }
    }
    endRun();
    out.meanSimilarity = similarityCount > 0 ? similaritySum / similarityCount : 1;
    // For 1000 judged frames: at most 100 bad, at most 30 of them in runs of 3 or more, and no run
    // above 4. Seven runs of 4 pass (28), eight fail (32).
    out.passed = out.judgedFrames > 0 && out.bad <= TOTAL_BAD_LIMIT * out.judgedFrames &&
                 out.inLongRuns <= BAD_FRACTION_LIMIT * out.judgedFrames &&
                 out.longestBadRun <= BAD_RUN_LIMIT;
    return out;
}

std::string LeftRightFigures::line() const {
    return format("judged %.0f frames, bad %.0f (level %.0f, spectrum %.0f), %.0f in runs over "
                  "%.0f (%.1f%%), ",
                  judgedFrames, bad, levelBad, spectrumBad, inLongRuns, FORGIVEN_RUN,
                  judgedFrames ? 100.0 * inLongRuns / judgedFrames : 0) +
           format("longest run %.0f at %.2f s, mean similarity %.3f, peak %.1f dB", longestBadRun,
                  longestRunAt, meanSimilarity, peakDb);
}

SilentFigures judgeSilent(const StereoRender& render) {
    SilentFigures out;
    const Analysis a = analyse(render, false);
    std::vector<double> louder(a.dbLeft.size());
    for (size_t k = 0; k < louder.size(); ++k) {
        louder[k] = std::max(a.dbLeft[k], a.dbRight[k]);
        out.peakDb = std::max(out.peakDb, louder[k]);
    }
    if (louder.empty()) return out; // nothing rendered: not passed
    // For 1000 frames this is index 950 in ascending order, so 49 loud frames are tolerated and a
    // fiftieth sets the result. A single frame gives index 0.
    const size_t at = std::min(louder.size() - 1, size_t(SILENT_PERCENTILE * louder.size()));
    // Reorders the levels only as far as needed to put the right one at this index; their time
    // order is lost from here on.
    std::nth_element(louder.begin(), louder.begin() + long(at), louder.end());
    out.percentileDb = louder[at];
    out.passed = out.percentileDb < SILENT_LIMIT_DB;
    return out;
}

std::string SilentFigures::line() const {
    return format("level at the %.0fth percentile %.1f dB (limit %.0f), peak %.1f dB",
                  100 * SILENT_PERCENTILE, percentileDb, SILENT_LIMIT_DB, peakDb);
}

bool readWav(const std::string& path, StereoRender* render, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = "cannot open " + path;
        return false;
    }
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    size_t offset = 0, length = 0;
    // The size test covers the fixed header offsets read below. The render is not touched until
    // all checks have passed, so a refused file leaves it as it was.
    if (!findWavData(bytes.data(), bytes.size(), &offset, &length) || bytes.size() < 44) {
        *why = path + " is not a WAV file";
        return false;
    }
    // The format chunk follows the RIFF header in every file these tools meet.
    const unsigned channels = bytes[22] | bytes[23] << 8, bits = bytes[34] | bytes[35] << 8;
    if (channels != 2 || bits != 16) {
        *why = path + " is not 16-bit stereo";
        return false;
    }
    render->rate = int32_t(bytes[24] | bytes[25] << 8 | bytes[26] << 16 | bytes[27] << 24);
    // Rounds down to whole stereo frames: 10 data bytes give 4 values, and the odd 2 bytes are
    // dropped.
    render->frames.resize(length / 4 * 2);
    // Samples are little-endian, and the cast restores the sign: bytes FF FF make 65535, which
    // becomes -1.
    for (size_t i = 0; i < render->frames.size(); ++i)
        render->frames[i] = int16_t(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8);
    return true;
}

} // namespace judge
