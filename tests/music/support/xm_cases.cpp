/*
 * Turns XM test modules on disk into data that tests can compare: the case list, a trace of rows,
 * rendered stereo audio and a stereo recording built from two of a module's samples. Each function
 * given a module path reads the file and loads a Song of its own, so changes to its patterns stay
 * in memory and end with that call. The row trace drives the tick function directly, while the
 * renders go through renderSong.
 */
#include "tests/music/support/xm_cases.h"

#include "music/offline_render.h"
#include "music/playback_reset.h"
#include "music/sequencer.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace xmcases {

std::vector<Case> readCases(const std::string& folder) {
    std::vector<Case> cases;
    std::ifstream in(folder + "/CASES.tsv");
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        // getline can leave the '\r' of a CRLF line, which would otherwise become part of `check`.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (header) { // "file<TAB>check"
            header = false;
            continue;
        }
        // The first tab splits the line, and later tabs stay in `check`. Lines without one, blank
        // lines included, are skipped.
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        cases.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return cases;
}

namespace {

// A file that cannot be opened gives an empty vector, just like an empty file; callers treat both
// as unreadable.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

std::vector<std::pair<int, int>> rowsPlayed(const std::string& path, int count) {
    std::vector<std::pair<int, int>> rows;
    const std::vector<uint8_t> bytes = readFile(path);
    std::string why;
    Song* song = bytes.empty() ? nullptr : loadSongBytes(bytes, &why);
    if (song == nullptr || !setOutputRate(RATE)) return rows;
    resetSongPlayback(song);
    // Rows of a song that never reaches `count` rows (speed 0 and the like) end the trace.
    for (int tick = 0; tick < count * 64 && int(rows.size()) < count; ++tick) {
        // Read before the call, which may move song->tick on; rowInPlay is read after it, once the
        // row has been processed. The tick budget is shared by all rows: a count of 10 allows 640
        // ticks.
        const bool rowTick = song->tick == 0;
        song->tickFunction(song);
        if (rowTick) rows.emplace_back(rowInPlay.order, rowInPlay.row);
    }
    releaseSong(song);
    return rows;
}

namespace {

// renderFirstPlay with only the channels `sounding` says play notes (all where it is null):
// the others keep their effects, which may steer the song, but start no sample.
bool renderSounding(const std::string& path, const std::vector<int>* sounding,
                    judge::StereoRender* out, std::string* why) {
    const std::vector<uint8_t> bytes = readFile(path);
    if (bytes.empty()) {
        *why = "cannot read " + path;
        return false;
    }
    Song* song = loadSongBytes(bytes, why);
    if (song == nullptr) return false;
    if (sounding != nullptr) {
        for (int32_t p = 0; p < song->patternCount; ++p) {
            Pattern& pattern = song->patterns[p];
            if (pattern.data == nullptr) continue;
            for (int32_t r = 0; r < pattern.rows; ++r) {
                for (int32_t c = 0; c < song->channelCount; ++c) {
                    // An empty list matches no channel and so mutes them all, unlike a null one.
                    if (std::find(sounding->begin(), sounding->end(), c) != sounding->end())
                        continue;
                    // Cells lie row by row: with 4 channels, row 2, channel 3 is cell 2 * 4 + 3 =
                    // 11.
                    Cell& cell = pattern.data[int64_t(r) * song->channelCount + c];
                    // The instrument goes too, because a number without a note still acts on the
                    // channel, for example by restoring its volume.
                    cell.note = 0;
                    cell.instrument = 0;
                }
            }
        }
    }
    out->rate = RATE;
    out->frames.clear();
    const int64_t rendered =
        renderSong(song, RATE, int64_t(LONGEST_SECONDS * RATE), true,
                   [&](const int16_t* frames, int32_t count) {
                       // `count` is in frames of two values each, hence the doubled end pointer.
                       out->frames.insert(out->frames.end(), frames, frames + 2 * count);
                   });
    releaseSong(song);
    if (rendered < 0) {
        *why = "playback did not start";
        return false;
    }
    return true;
}

} // namespace

bool renderFirstPlay(const std::string& path, judge::StereoRender* out, std::string* why) {
    return renderSounding(path, nullptr, out, why);
}

bool renderChannels(const std::string& path, const std::vector<int>& channels,
                    judge::StereoRender* out, std::string* why) {
    return renderSounding(path, &channels, out, why);
}

bool recordingInSamples(const std::string& path, int left, int right,
                        const judge::StereoRender& render, judge::StereoRender* out,
                        std::string* why) {
    const std::vector<uint8_t> bytes = readFile(path);
    Song* song = bytes.empty() ? nullptr : loadSongBytes(bytes, why);
    if (song == nullptr) {
        if (bytes.empty()) *why = "cannot read " + path;
        return false;
    }
    const Sample* sides[2] = {nullptr, nullptr};
    const int instruments[2] = {left, right};
    for (int side = 0; side < 2; ++side) {
        // Instrument 0 or below gives a negative index, which leaves the side null and ends in the
        // error below.
        const int i = instruments[side] - 1;
        if (i >= 0 && i < song->instrumentCount && song->instruments[i].sampleCount > 0) {
            sides[side] = song->instruments[i].samples[0];
        }
    }
    if (sides[0] == nullptr || sides[1] == nullptr || sides[0]->data == nullptr ||
        sides[1]->data == nullptr) {
        releaseSong(song);
        *why =
            "no recording in instruments " + std::to_string(left) + " and " + std::to_string(right);
        return false;
    }
    // The shortest of the three bounds every index below, and both energies cover the same span.
    const int64_t count =
        std::min<int64_t>(std::min(sides[0]->length, sides[1]->length), render.frameCount());
    double renderEnergy = 0;
    double recordingEnergy = 0;
    for (int64_t f = 0; f < count; ++f) {
        for (int side = 0; side < 2; ++side) {
            const double r = render.frames[size_t(2 * f + side)];
            const double t = sides[side]->data[f];
            // Summed as double, since two full-scale 16-bit squares already overflow an int32_t.
            renderEnergy += r * r;
            recordingEnergy += t * t;
        }
    }
    // Energy grows with the square of the level: energies of 400 and 100 give a gain of 2. One
    // gain for both sides keeps their balance, and a silent recording gets 0 instead of a division
    // by zero.
    const double gain = recordingEnergy > 0 ? std::sqrt(renderEnergy / recordingEnergy) : 0;
    out->rate = RATE;
    out->frames.assign(size_t(2 * count), 0);
    for (int64_t f = 0; f < count; ++f) {
        for (int side = 0; side < 2; ++side) {
            const double v = std::round(sides[side]->data[f] * gain);
            // Clamped before the cast, as loud peaks can leave the 16-bit range: 30000 at gain 1.5
            // is 45000 and becomes 32767.
            out->frames[size_t(2 * f + side)] =
                static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
        }
    }
    releaseSong(song);
    return true;
}

} // namespace xmcases
