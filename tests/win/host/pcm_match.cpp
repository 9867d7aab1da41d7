// Finds the offline render of the show's music in a recording of what the sound server played
// (raw 16-bit stereo at 44,100 Hz, from the null sink's monitor). The recorder starts at some
// moment before the show, and a sound server may drop or repeat a little while a stream warms
// up, so the recording is matched piece by piece: every run of at least MIN_RUN frames that
// equals the render sample for sample, wherever it lies in the render.
//
// Usage: pcm_match RECORDED.raw RENDER.wav MIN_MATCHED_SECONDS MIN_COVERAGE_PERCENT
//
// Prints the runs and a summary. Exit code 0 when the runs together last at least
// MIN_MATCHED_SECONDS and the longest of them at least a second, the runs cover at least
// MIN_COVERAGE_PERCENT of the recording from the start of the first run to the end of the
// last, every run lies after the one before in the render (nothing played twice, nothing out
// of order), and the first run starts in the render's first two seconds (the music is heard
// from its beginning). A false start of the stream in its first ring is set aside first (see
// below). 1 otherwise, 2 for bad input.
#include "music/wav_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace {

const std::size_t RATE = 44100;
const std::size_t WINDOW = 16;   // frames hashed to find a run's start
const std::size_t MIN_RUN = 441; // 10 ms: shorter agreements may be chance
// The player's ring at 44,100 Hz: four blocks of 20 ms, each rounded up to a multiple of four
// frames.
const std::size_t RING_FRAMES = 4 * 884;

std::vector<unsigned char> readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

std::uint32_t u32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}

std::vector<std::uint32_t> frames(const unsigned char* bytes, std::size_t size) {
    std::vector<std::uint32_t> out(size / 4);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = u32(bytes + i * 4);
    return out;
}

// The frames of the WAV's data chunk (16-bit stereo is assumed, as xmrender writes it).
bool wavFrames(const std::vector<unsigned char>& wav, std::vector<std::uint32_t>* out) {
    std::size_t offset = 0, length = 0;
    if (!findWavData(wav.data(), wav.size(), &offset, &length)) return false;
    *out = frames(&wav[offset], length);
    return true;
}

std::uint64_t hashWindow(const std::uint32_t* f) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < WINDOW; ++i) {
        h ^= f[i];
        h *= 1099511628211ull;
    }
    return h;
}

bool silent(const std::uint32_t* f) {
    for (std::size_t i = 0; i < WINDOW; ++i)
        if (f[i] != 0) return false;
    return true;
}

struct Run {
    std::size_t recorded, rendered, length;
};

double seconds(std::size_t frameCount) {
    return double(frameCount) / RATE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: pcm_match RECORDED.raw RENDER.wav MIN_MATCHED_SECONDS "
                             "MIN_COVERAGE_PERCENT\n");
        return 2;
    }
    std::vector<unsigned char> raw = readAll(argv[1]);
    std::vector<std::uint32_t> recorded = frames(raw.data(), raw.size());
    std::vector<std::uint32_t> rendered;
    if (!wavFrames(readAll(argv[2]), &rendered) || rendered.size() < WINDOW) {
        std::fprintf(stderr, "pcm_match: %s is not a WAV file with sound\n", argv[2]);
        return 2;
    }
    const double minMatched = std::strtod(argv[3], nullptr);
    const double minCoverage = std::strtod(argv[4], nullptr);

    // Where each window of the render first occurs.
    std::unordered_map<std::uint64_t, std::size_t> starts;
    starts.reserve(rendered.size());
    for (std::size_t i = 0; i + WINDOW <= rendered.size(); ++i)
        if (!silent(&rendered[i])) starts.emplace(hashWindow(&rendered[i]), i);

    std::vector<Run> runs;
    std::size_t k = 0;
    while (k + WINDOW <= recorded.size()) {
        if (silent(&recorded[k])) {
            ++k;
            continue;
        }
        auto found = starts.find(hashWindow(&recorded[k]));
        std::size_t length = 0;
        if (found != starts.end()) {
            const std::size_t w = found->second;
            while (k + length < recorded.size() && w + length < rendered.size() &&
                   recorded[k + length] == rendered[w + length])
                ++length;
            if (length >= MIN_RUN) {
                runs.push_back({k, w, length});
                k += length;
                continue;
            }
        }
        ++k;
    }

    // A false start. Wine's sound path takes two loops of the player's looping ring before the
    // device's position first moves, so a stream may begin with the ring as the player filled
    // it before playing (the first RING_FRAMES of the render), then the music from its
    // beginning again. Leading runs that lie wholly in that first ring, followed by a run that
    // starts over inside it, are set aside; nothing after them is.
    std::size_t falseStart = 0;
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        const Run& r = runs[i];
        if (r.rendered + r.length > RING_FRAMES) break;
        if (runs[i + 1].rendered < r.rendered + r.length && runs[i + 1].rendered < RING_FRAMES)
            falseStart = i + 1;
    }
    if (falseStart > 0) {
        std::printf("false start: %zu run(s) of the first ring, %.4f s, set aside\n", falseStart,
                    seconds(runs[falseStart].recorded - runs[0].recorded));
        runs.erase(runs.begin(), runs.begin() + long(falseStart));
    }

    if (runs.empty()) {
        std::printf("no run of the render was found in the recording (%.2f s recorded)\n",
                    seconds(recorded.size()));
        return 1;
    }
    std::size_t longest = 0, matched = 0, backward = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        if (i < 12 || i + 3 > runs.size())
            std::printf("run: recorded %.4f s, render %.4f s, %.4f s long\n", seconds(r.recorded),
                        seconds(r.rendered), seconds(r.length));
        longest = std::max(longest, r.length);
        matched += r.length;
        if (i > 0 && r.rendered < runs[i - 1].rendered + runs[i - 1].length) ++backward;
    }
    const std::size_t span = runs.back().recorded + runs.back().length - runs.front().recorded;
    const double coverage = 100.0 * double(matched) / double(span);
    std::printf("runs=%zu longest=%.2fs matched=%.2fs span=%.2fs coverage=%.1f%% backward=%zu "
                "first_render=%.3fs recorder_offset=%.3fs\n",
                runs.size(), seconds(longest), seconds(matched), seconds(span), coverage, backward,
                seconds(runs.front().rendered),
                seconds(runs.front().recorded) - seconds(runs.front().rendered));
    bool ok = seconds(matched) >= minMatched && seconds(longest) >= 1.0 &&
              coverage >= minCoverage && backward == 0 && seconds(runs.front().rendered) < 2.0;
    return ok ? 0 : 1;
}
