// How far the music heard lies from the picture shown, at chosen moments of the timeline.
//
// Usage: sync_offsets RECORDING RENDER.wav SWAPS [options]
//   RECORDING   the prefix of sync_record's RECORDING.raw and RECORDING.stamps
//   RENDER.wav  the music as the player renders it offline from the song's start (xmrender,
//               or invite-capture --wav): frame f of it is the music of timeline time f / rate
//   SWAPS       the program's report of its frames (INVITE_SWAP_REPORT): a first line
//               "clock NAME" (monotonic, monotonic_raw or realtime: the recorder's clocks),
//               then one line per frame, "TIMELINE_MS CLOCK_NS": the frame drawn for timeline
//               time TIMELINE_MS was swapped at CLOCK_NS
// Options:
//   --platform NAME      the name in the summary line (default "show")
//   --at LIST            the timeline times to measure, in seconds, comma-separated; "start"
//                        is the music's first audible frame. Default: start, every cut of the
//                        show's timeline, and 143.9 s (near the end)
//   --tolerance N        the largest difference of a sample from the render that still counts
//                        as the same (default 0: the same samples)
//   --max-offset MS, --max-spread MS, --min-points N
//                        limits; a measurement outside them fails
//
// The offset at timeline time t is the moment the music of t was heard (its frame found in the
// recording, the recording's stamps giving when that frame was played) minus the moment the
// picture of t was swapped (between the two frames around t, linearly). Positive: the music is
// late. Prints one line per point, then "sync NAME: start S ms, worst W ms, spread D ms over
// N points" (start: the first point's offset; worst: the largest |offset|; spread: the latest
// offset minus the earliest). Exit code 0; 1 when a limit is broken or a point cannot be
// measured while --min-points asks for it; 2 for bad input.
#include "music/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const double RATE = 44100.0;
// A frame of the render is found in the recording by the MATCH frames that start there. 10 ms:
// shorter agreements may be chance.
const std::size_t MATCH = 441;
// The render's frames that are found must be sound, not silence: a peak of at least this.
const int LOUDNESS = 64;
// After the first point, the next is looked for this far around where it is expected.
const double SEARCH_SECONDS = 2.0;
// The stamps are smoothed over this many readings on either side (a reading every 5 ms).
const std::size_t STAMP_NEIGHBOURS = 100;

// The show's cuts: where one row of its timeline ends and the next begins, in seconds.
const double CUTS[] = {12.6, 25.5, 51.0, 76.7, 102.7, 128.0, 140.0, 143.0};
const double NEAR_END = 143.9;
// How far into the music the start is looked for when its first frames were not heard.
const double START_REACH_SECONDS = 0.25;
// How far before its first frame the report is extended to a point.
const double EXTRAPOLATION_MS = 50.0;

struct Frame {
    int16_t left, right;
};

struct Stamp {
    double frame;   // a frame of the recording
    double seconds; // when it was played, on the clock of the swaps
};

struct Swap {
    double timelineMs;
    double seconds;
};

void die(const std::string& why) {
    std::fprintf(stderr, "sync_offsets: %s\n", why.c_str());
    std::exit(2);
}

std::vector<unsigned char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die("cannot read " + path);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

std::vector<Frame> framesOf(const unsigned char* bytes, std::size_t size) {
    std::vector<Frame> frames(size / 4);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const unsigned char* p = bytes + i * 4;
        frames[i].left = int16_t(p[0] | p[1] << 8);
        frames[i].right = int16_t(p[2] | p[3] << 8);
    }
    return frames;
}

int clockColumn(const std::string& name) {
    if (name == "monotonic") return 0;
    if (name == "monotonic_raw") return 1;
    if (name == "realtime") return 2;
    die("unknown clock \"" + name + "\" (monotonic, monotonic_raw or realtime)");
    return 0;
}

// The stamps on the swaps' clock, each smoothed: the sink plays at its rate, so the moment of
// frame f less f / RATE is one constant with noise on it; the median of the neighbours' keeps
// the constant where the server's playing goes on evenly.
std::vector<Stamp> readStamps(const std::string& path, int column) {
    std::ifstream in(path);
    if (!in) die("cannot read " + path);
    std::vector<Stamp> raw;
    unsigned long long frame = 0;
    long long clocks[3] = {};
    while (in >> frame >> clocks[0] >> clocks[1] >> clocks[2])
        raw.push_back({double(frame), double(clocks[column]) * 1e-9});
    if (raw.empty()) die(path + " holds no stamps");
    std::vector<double> rest(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        rest[i] = raw[i].seconds - raw[i].frame / RATE;
    std::vector<Stamp> smooth(raw.size());
    std::vector<double> window;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        std::size_t from = i > STAMP_NEIGHBOURS ? i - STAMP_NEIGHBOURS : 0;
        std::size_t to = std::min(raw.size(), i + STAMP_NEIGHBOURS + 1);
        window.assign(rest.begin() + long(from), rest.begin() + long(to));
        std::nth_element(window.begin(), window.begin() + long(window.size() / 2), window.end());
        smooth[i] = {raw[i].frame, raw[i].frame / RATE + window[window.size() / 2]};
    }
    return smooth;
}

// When frame `frame` of the recording was played: from the nearest smoothed stamp.
double playedAt(const std::vector<Stamp>& stamps, double frame) {
    auto after = std::lower_bound(stamps.begin(), stamps.end(), frame,
                                  [](const Stamp& s, double f) { return s.frame < f; });
    const Stamp& near = after == stamps.end() ? stamps.back() : *after;
    return near.seconds + (frame - near.frame) / RATE;
}

std::vector<Swap> readSwaps(const std::string& path, std::string* clock) {
    std::ifstream in(path);
    if (!in) die("cannot read " + path);
    std::string word;
    if (!(in >> word >> *clock) || word != "clock") die(path + " does not begin with its clock");
    std::vector<Swap> swaps;
    double ms = 0;
    long long ns = 0;
    while (in >> ms >> ns)
        swaps.push_back({ms, double(ns) * 1e-9});
    return swaps;
}

// When the picture of timeline time `ms` was swapped, between the frames around it; before the
// first frame (the music's first sound may come a few milliseconds before the first frame's
// time), from the first two frames, up to EXTRAPOLATION_MS back. False when the report does not
// reach that far.
bool swappedAt(const std::vector<Swap>& swaps, double ms, double* seconds) {
    if (swaps.size() >= 2 && ms < swaps[0].timelineMs &&
        swaps[0].timelineMs - ms <= EXTRAPOLATION_MS && swaps[1].timelineMs > swaps[0].timelineMs) {
        const Swap& a = swaps[0];
        const Swap& b = swaps[1];
        *seconds = a.seconds -
                   (a.timelineMs - ms) / (b.timelineMs - a.timelineMs) * (b.seconds - a.seconds);
        return true;
    }
    for (std::size_t i = 1; i < swaps.size(); ++i) {
        const Swap& a = swaps[i - 1];
        const Swap& b = swaps[i];
        if (b.timelineMs < ms) continue;
        if (a.timelineMs > ms) return false;
        if (b.timelineMs == a.timelineMs) {
            *seconds = a.seconds;
        } else {
            double part = (ms - a.timelineMs) / (b.timelineMs - a.timelineMs);
            *seconds = a.seconds + part * (b.seconds - a.seconds);
        }
        return true;
    }
    return false;
}

bool loudRun(const std::vector<Frame>& render, std::size_t at) {
    int peak = 0;
    for (std::size_t i = at; i < at + MATCH; ++i)
        peak = std::max({peak, std::abs(int(render[i].left)), std::abs(int(render[i].right))});
    return peak >= LOUDNESS;
}

// The start of the loud run of the render nearest to frame `at`, within a second; -1 if none.
long loudRunNear(const std::vector<Frame>& render, long at) {
    const long last = long(render.size()) - long(MATCH);
    for (long distance = 0; distance < long(RATE); distance += long(MATCH) / 4) {
        if (at + distance >= 0 && at + distance <= last &&
            loudRun(render, std::size_t(at + distance)))
            return at + distance;
        if (at - distance >= 0 && at - distance <= last &&
            loudRun(render, std::size_t(at - distance)))
            return at - distance;
    }
    return -1;
}

bool sameRun(const std::vector<Frame>& recording, std::size_t at, const std::vector<Frame>& render,
             std::size_t from, int tolerance) {
    for (std::size_t i = 0; i < MATCH; ++i) {
        const Frame& a = recording[at + i];
        const Frame& b = render[from + i];
        if (std::abs(a.left - b.left) > tolerance || std::abs(a.right - b.right) > tolerance)
            return false;
    }
    return true;
}

// Where the run of the render at `from` lies in the recording, looking in [low, high) and taking
// the match nearest to `expected`; -1 when it is not there.
long findRun(const std::vector<Frame>& recording, const std::vector<Frame>& render,
             std::size_t from, long low, long high, long expected, int tolerance) {
    low = std::max(0L, low);
    high = std::min(long(recording.size()) - long(MATCH), high);
    long best = -1;
    for (long at = low; at < high; ++at) {
        if (!sameRun(recording, std::size_t(at), render, from, tolerance)) continue;
        if (best < 0 || std::labs(at - expected) < std::labs(best - expected)) best = at;
        if (at > expected) break; // later matches are farther still
    }
    return best;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        parts.push_back(part);
    return parts;
}

double number(const char* text, const char* what) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end) die(std::string("not a number for ") + what + ": " + text);
    return value;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: sync_offsets RECORDING RENDER.wav SWAPS [--platform NAME] "
                             "[--at LIST] [--tolerance N] [--max-offset MS] [--max-spread MS] "
                             "[--min-points N]\n");
        return 2;
    }
    const std::string prefix = argv[1];
    std::string platform = "show", at;
    int tolerance = 0;
    double maxOffset = -1, maxSpread = -1;
    long minPoints = 0;
    for (int i = 4; i < argc; ++i) {
        std::string option = argv[i];
        if (i + 1 >= argc) die("no value after " + option);
        const char* value = argv[++i];
        if (option == "--platform")
            platform = value;
        else if (option == "--at")
            at = value;
        else if (option == "--tolerance")
            tolerance = int(number(value, "--tolerance"));
        else if (option == "--max-offset")
            maxOffset = number(value, "--max-offset");
        else if (option == "--max-spread")
            maxSpread = number(value, "--max-spread");
        else if (option == "--min-points")
            minPoints = long(number(value, "--min-points"));
        else
            die("unknown option " + option);
    }

    std::vector<unsigned char> rawBytes = readAll(prefix + ".raw");
    const std::vector<Frame> recording = framesOf(rawBytes.data(), rawBytes.size());
    rawBytes.clear();
    std::vector<unsigned char> wav = readAll(argv[2]);
    std::size_t offset = 0, length = 0;
    if (!findWavData(wav.data(), wav.size(), &offset, &length))
        die(std::string(argv[2]) + " is not a WAV file");
    const std::vector<Frame> render = framesOf(wav.data() + offset, length);
    std::string clock;
    const std::vector<Swap> swaps = readSwaps(argv[3], &clock);
    const std::vector<Stamp> stamps = readStamps(prefix + ".stamps", clockColumn(clock));
    if (recording.size() < MATCH || render.size() < MATCH) die("the recordings are too short");

    // The music's first audible frame.
    std::size_t firstSound = 0;
    while (firstSound + MATCH < render.size() &&
           std::max(std::abs(int(render[firstSound].left)),
                    std::abs(int(render[firstSound].right))) < LOUDNESS)
        ++firstSound;

    std::vector<double> points;
    if (at.empty()) {
        points.push_back(-1);
        for (double cut : CUTS)
            points.push_back(cut);
        points.push_back(NEAR_END);
    } else {
        for (const std::string& part : split(at))
            points.push_back(part == "start" ? -1 : number(part.c_str(), "--at"));
    }

    std::vector<double> offsets;
    long lastRender = -1, lastRecording = -1;
    bool missing = false;
    for (double point : points) {
        double seconds = point < 0 ? firstSound / RATE : point;
        // The loud run nearest to the point stands for it.
        long from = loudRunNear(render, long(std::llround(seconds * RATE)));
        double swapped = 0;
        if (from < 0 || !swappedAt(swaps, seconds * 1000.0, &swapped)) {
            std::printf("at %.3f s: not measured (%s)\n", seconds,
                        from < 0 ? "no sound in the render near it" : "no frames around it");
            missing = true;
            continue;
        }
        long found;
        if (lastRecording < 0) {
            found = findRun(recording, render, std::size_t(from), 0, long(recording.size()), 0,
                            tolerance);
        } else {
            long expected = lastRecording + (long(from) - lastRender);
            long reach = long(SEARCH_SECONDS * RATE);
            found = findRun(recording, render, std::size_t(from), expected - reach,
                            expected + reach, expected, tolerance);
        }
        // A stream's very first frames may be lost on their way to the sink: the start is
        // then the first of the music that was heard.
        for (long later = from + long(MATCH) / 4;
             point < 0 && found < 0 && later + long(MATCH) < long(render.size()) &&
             later < from + long(START_REACH_SECONDS * RATE);
             later += long(MATCH) / 4) {
            if (!loudRun(render, std::size_t(later))) continue;
            found = findRun(recording, render, std::size_t(later), 0, long(recording.size()), 0,
                            tolerance);
            if (found >= 0 && swappedAt(swaps, later * 1000.0 / RATE, &swapped)) {
                std::printf("the music's first %.1f ms were not heard\n",
                            (later - from) * 1000.0 / RATE);
                from = later;
                seconds = later / RATE;
            } else {
                found = -1;
            }
        }
        if (found < 0) {
            std::printf("at %.3f s: not measured (the music of that moment is not in the "
                        "recording)\n",
                        seconds);
            missing = true;
            continue;
        }
        lastRender = from;
        lastRecording = found;
        const double heard = playedAt(stamps, double(found)) - double(from) / RATE + seconds;
        const double offsetMs = (heard - swapped) * 1000.0;
        offsets.push_back(offsetMs);
        std::printf("at %.3f s: offset %+.1f ms (render frame %ld, recording frame %ld)\n", seconds,
                    offsetMs, from, found);
    }

    if (offsets.empty()) {
        std::printf("sync %s: no points measured\n", platform.c_str());
        return minPoints > 0 ? 1 : 0;
    }
    double worst = 0;
    for (double o : offsets)
        worst = std::max(worst, std::fabs(o));
    const auto range = std::minmax_element(offsets.begin(), offsets.end());
    const double spread = *range.second - *range.first;
    std::printf("sync %s: start %.1f ms, worst %.1f ms, spread %.1f ms over %zu points\n",
                platform.c_str(), offsets.front(), worst, spread, offsets.size());
    bool ok = true;
    if (maxOffset >= 0 && worst > maxOffset) {
        std::printf("FAIL: an offset of %.1f ms exceeds %.1f ms\n", worst, maxOffset);
        ok = false;
    }
    if (maxSpread >= 0 && spread > maxSpread) {
        std::printf("FAIL: the spread of %.1f ms exceeds %.1f ms\n", spread, maxSpread);
        ok = false;
    }
    if (long(offsets.size()) < minPoints || (minPoints > 0 && missing)) {
        std::printf("FAIL: %zu points measured, %ld asked for\n", offsets.size(), minPoints);
        ok = false;
    }
    return ok ? 0 : 1;
}
