#pragma once
// The folder of XM playback test modules (CASES.tsv names each file and how it is judged) and
// the render the judgement looks at: the module played from its start through the player's
// offline path, at 44,100 Hz, until it has played through once.
#include "tests/music/support/stereo_judge.h"

#include <string>
#include <utility>
#include <vector>

namespace xmcases {

constexpr int32_t RATE = 44100;
// No case plays longer than this: a song that never ends is cut here.
constexpr double LONGEST_SECONDS = 60;

struct Case {
    std::string file;  // e.g. "Tremor.xm"
    std::string check; // "left-equals-right", "silent" or "read-the-module"
};

// The cases of `folder`/CASES.tsv, in its order; empty when the folder or the list is missing.
std::vector<Case> readCases(const std::string& folder);

// Renders `path` as described above; false (with `why`) when it cannot be loaded or played.
bool renderFirstPlay(const std::string& path, judge::StereoRender* out, std::string* why);

// The same with notes in the given channels only (0-based): the other channels start no
// sample, their effects act as before.
bool renderChannels(const std::string& path, const std::vector<int>& channels,
                    judge::StereoRender* out, std::string* why);

// The first `count` rows the sequencer plays of the module at `path`, as (order, row) pairs in
// the order tick 0 processes them; empty when the module cannot be loaded.
std::vector<std::pair<int, int>> rowsPlayed(const std::string& path, int count);

// For a case whose recording of the tracker lies in two of its own samples, which no cell
// plays: a stereo render of that recording (the first sample of instrument `left` on the left,
// of `right` on the right, both 1-based), taken as sampled at RATE and scaled so that its level
// over the whole equals that of `render`; the pan and the level shape are then compared side
// by side. False (with `why`) when the module or the samples are missing.
bool recordingInSamples(const std::string& path, int left, int right,
                        const judge::StereoRender& render, judge::StereoRender* out,
                        std::string* why);

} // namespace xmcases
