// The player against the tracker's own playback test modules (the folder INVITE_XM_TESTS_DIR,
// beside the repository; the test is skipped when it is missing). Each module is rendered from
// its start through the player's offline path at 44,100 Hz until it has played through once,
// and judged by its own oracle as CASES.tsv says (tests/music/support/stereo_judge.h):
// left equals right, or silent. The cases that say what they expect only in their texts are
// checked one by one where a check can be automatic (readTheModule below).
//
// Every case must pass, except those on the still-short list, each with what the tracker does
// that the player does not yet. A listed case that passes fails the test, so that the list is
// always exact. Each case prints one line with its figures.
//
// One case, verbosely:
//   build/tests/music/test_xm_cases --gtest_filter='*Tremor_xm*'
// or its figures alone, for a module or for a WAV render made elsewhere:
//   build/judge_case ../shared/xm-tests/Tremor.xm
#include "tests/music/support/stereo_judge.h"
#include "tests/music/support/xm_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

namespace {

const std::string FOLDER = INVITE_XM_TESTS_DIR;

// The cases the player does not play as the tracker does yet, and what the tracker does.
const std::map<std::string, std::string> STILL_SHORT = {
    {"PanMemory.xm",
     "the notes of rows 4 and 13 come without an instrument number after rows that give one "
     "with a volume-column panning of 240 but no note; both sides are equal only if they sound "
     "centred, which no rule found yet plays (the module holds no recording)"},
};

std::vector<xmcases::Case> allCases() {
    return xmcases::readCases(FOLDER);
}

// The read-the-module cases. Most hold a recording of the tracker on the right as well, and
// where the two sides are meant to match (openmpt123, which plays them as the tracker does,
// passes the comparison, and fails it where it is known to play them otherwise) they are
// judged left against right, over the whole render or up to `untilSeconds`; the others are
// not judged automatically, for the reason given.
struct ReadTheModule {
    double untilSeconds; // < 0: not judged
    const char* note;    // what is judged, or why not
};
constexpr double WHOLE = 1e9;
const std::map<std::string, ReadTheModule> READ_THE_MODULE = {
    {"ArpeggioClamp.xm", {WHOLE, "arpeggio past the top note, against the recording"}},
    {"delaycut.xm", {WHOLE, "note-off with a note delay, against the recording"}},
    {"envretrig.xm", {WHOLE, "an envelope restarted by a delayed note, against the recording"}},
    {"lowest.xm", {WHOLE, "the lowest notes, against the recording"}},
    {"NoteLimit2.xm", {WHOLE, "the top note on a sample switch, against the recording"}},
    {"PatLoop-Nested.xm",
     {WHOLE, "nested pattern loops: the notes in the tracker's order, against the recording in "
             "its sample"}},
    {"VibratoWaveforms.xm",
     {WHOLE, "the four vibrato waveforms, against the recording (waveform 3 plays as square)"}},
    {"NoteLimit.xm",
     {1.92, "notes past the top of the range (rows 0 to 31); the notes below C-0 after them "
            "lie under the range the recording can be compared in"}},
    {"FreqWraparound.xm",
     {-1, "slides take the pitch far past half the output rate, where the recording holds the "
          "tracker's own aliasing: no render at 44,100 Hz matches it"}},
    {"GlobalVolume.xm",
     {-1, "the global volume commands scale the recording's own channel as well, so the right "
          "side is not the tracker's output as recorded"}},
};

// Cases whose two sides are the same whatever the player does (one centred channel, no
// recording): left against right cannot see a wrong row order or an early end, so the row
// order their texts call for is checked as well (the sample of row r says the number r + 1).
const std::map<std::string, std::vector<std::pair<int, int>>> ROW_ORDER = {
    // "1 4 2 1 4 2 (repeat forever) 3 4 2": D03 breaks to row 3, whose D01 breaks to row 1;
    // E61 there loops once to row 0; then E60 on row 2 makes row 2 the loop start for ever.
    {"PatLoop-Weird.xm",
     {{0, 0}, {0, 3}, {0, 1}, {0, 0}, {0, 3}, {0, 1}, {0, 2}, {0, 3}, {0, 1}, {0, 2}, {0, 3}}},
};

// Left-equals-right cases without a recording whose two channels, a note and its inverted
// copy, cancel each other at every moment when played right: the render is then silent, which
// left against right can only judge by its noise. They are judged silent. PanSustainRelease:
// one channel's panning envelope goes left on its sustain point and, released there, either
// comes back or (released late) stays; the other channel sets its panning to follow.
const std::map<std::string, std::string> CANCELLING = {
    {"PanSustainRelease.xm", "silent"},
};

// Left-equals-right cases whose recording of the tracker lies in two of their own samples,
// which no cell plays (instruments, 1-based, of its left and right sides), while their
// channels are meant to sound differently on the two sides. Each side of the render is judged
// against that side of the recording instead. FT2PanLaw: two channels move through pannings
// from the centre to both edges; the recording shows the pan law.
const std::map<std::string, std::pair<int, int>> RECORDED_IN_SAMPLES = {
    {"FT2PanLaw.xm", {2, 3}},
};

// Left-equals-right cases whose channel under test moves through the stereo field, beside a
// recording of the tracker's stereo output that cells play in other channels (its left side
// panned left, its right side right): channels under test, channels of the recording. Each
// side of the channels under test is judged against that side of the recording. PanSlideZero:
// a centred note slides its pan in the volume column by 0 (D0, E0), beside the panning slide.
struct ChannelsAndRecording {
    std::vector<int> tested, recording;
};
const std::map<std::string, ChannelsAndRecording> RECORDED_IN_CHANNELS = {
    {"PanSlideZero.xm", {{0}, {1, 2}}},
};

// Cases whose recording of the tracker's output lies in one sample (instrument, 1-based) that
// a cell of the song's first row plays on the right. Where the song goes back to that row, the
// note starts the recording again, so the right side of the render is no longer the recording
// (the tracker does the same). The channels under test, panned left, are rendered alone and
// judged against the sample itself. PatLoop-Nested: its nested pattern loops go back to row 0
// again and again.
struct RecordingInASample {
    int instrument;
    std::vector<int> tested;
};
const std::map<std::string, RecordingInASample> RECORDING_IN_A_SAMPLE = {
    {"PatLoop-Nested.xm", {4, {0, 1, 3}}},
};

// One side of each render, as the two sides of a new one (0 = left, 1 = right).
judge::StereoRender sideBySide(const judge::StereoRender& a, const judge::StereoRender& b,
                               int side) {
    judge::StereoRender out;
    out.rate = a.rate;
    const int64_t count = std::min(a.frameCount(), b.frameCount());
    out.frames.resize(size_t(2 * count));
    for (int64_t f = 0; f < count; ++f) {
        out.frames[size_t(2 * f)] = a.frames[size_t(2 * f + side)];
        out.frames[size_t(2 * f + 1)] = b.frames[size_t(2 * f + side)];
    }
    return out;
}

// Each side of a render against that side of a recording; true when both pass, with the
// figures of both.
bool judgeEachSide(const judge::StereoRender& render, const judge::StereoRender& recording,
                   double untilSeconds, std::string* figures) {
    bool passed = true;
    for (int side = 0; side < 2; ++side) {
        const judge::LeftRightFigures f =
            judge::judgeLeftEqualsRight(sideBySide(render, recording, side), untilSeconds);
        passed = passed && f.passed;
        *figures += std::string(figures->empty() ? "" : "; ") +
                    (side == 0 ? "left against the recording: " : "right: ") + f.line();
    }
    return passed;
}

std::string rowText(const std::vector<std::pair<int, int>>& rows) {
    std::string text;
    for (const auto& [order, row] : rows)
        text += (text.empty() ? "" : " ") + std::to_string(order) + ":" + std::to_string(row);
    return text;
}

std::string testName(const testing::TestParamInfo<xmcases::Case>& info) {
    std::string name = info.param.file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

} // namespace

namespace xmcases {
// gtest names a failing case by its file, not by its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.file;
}
} // namespace xmcases

namespace {

class XmCase : public testing::TestWithParam<xmcases::Case> {};

TEST_P(XmCase, PlaysAsTheTrackerDoes) {
    const xmcases::Case& c = GetParam();
    double untilSeconds = WHOLE;
    if (c.check == "read-the-module") {
        const auto entry = READ_THE_MODULE.find(c.file);
        ASSERT_NE(entry, READ_THE_MODULE.end()) << c.file << " has no check and no reason";
        if (entry->second.untilSeconds < 0) {
            std::printf("%-28s %-17s not judged: %s\n", c.file.c_str(), c.check.c_str(),
                        entry->second.note);
            return;
        }
        untilSeconds = entry->second.untilSeconds;
    } else {
        ASSERT_TRUE(c.check == "left-equals-right" || c.check == "silent")
            << c.file << ": unknown check " << c.check;
    }
    judge::StereoRender render;
    std::string why;
    ASSERT_TRUE(xmcases::renderFirstPlay(FOLDER + "/" + c.file, &render, &why))
        << c.file << ": " << why;
    bool passed;
    std::string figures;
    const auto cancelling = CANCELLING.find(c.file);
    const std::string check = cancelling != CANCELLING.end() ? cancelling->second : c.check;
    if (check == "silent") {
        const judge::SilentFigures f = judge::judgeSilent(render);
        passed = f.passed;
        figures = f.line();
    } else if (const auto inChannels = RECORDED_IN_CHANNELS.find(c.file);
               inChannels != RECORDED_IN_CHANNELS.end()) {
        judge::StereoRender tested, recording;
        ASSERT_TRUE(xmcases::renderChannels(FOLDER + "/" + c.file, inChannels->second.tested,
                                            &tested, &why))
            << c.file << ": " << why;
        ASSERT_TRUE(xmcases::renderChannels(FOLDER + "/" + c.file, inChannels->second.recording,
                                            &recording, &why))
            << c.file << ": " << why;
        passed = judgeEachSide(tested, recording, untilSeconds, &figures);
    } else if (const auto inSample = RECORDING_IN_A_SAMPLE.find(c.file);
               inSample != RECORDING_IN_A_SAMPLE.end()) {
        judge::StereoRender tested, recording;
        ASSERT_TRUE(
            xmcases::renderChannels(FOLDER + "/" + c.file, inSample->second.tested, &tested, &why))
            << c.file << ": " << why;
        const int instrument = inSample->second.instrument;
        ASSERT_TRUE(xmcases::recordingInSamples(FOLDER + "/" + c.file, instrument, instrument,
                                                tested, &recording, &why))
            << c.file << ": " << why;
        const judge::LeftRightFigures f =
            judge::judgeLeftEqualsRight(sideBySide(tested, recording, 0), untilSeconds);
        passed = f.passed;
        figures = "left against the recording: " + f.line();
    } else if (const auto recorded = RECORDED_IN_SAMPLES.find(c.file);
               recorded != RECORDED_IN_SAMPLES.end()) {
        judge::StereoRender recording;
        ASSERT_TRUE(xmcases::recordingInSamples(FOLDER + "/" + c.file, recorded->second.first,
                                                recorded->second.second, render, &recording, &why))
            << c.file << ": " << why;
        passed = judgeEachSide(render, recording, untilSeconds, &figures);
    } else {
        const judge::LeftRightFigures f = judge::judgeLeftEqualsRight(render, untilSeconds);
        passed = f.passed;
        figures = f.line();
    }
    const auto order = ROW_ORDER.find(c.file);
    if (order != ROW_ORDER.end()) {
        const auto rows = xmcases::rowsPlayed(FOLDER + "/" + c.file, int(order->second.size()));
        if (rows != order->second) {
            passed = false;
            figures += "; rows played " + rowText(rows) + ", not " + rowText(order->second);
        }
    }
    std::printf("%-28s %-17s %s %6.2f s  %s\n", c.file.c_str(), check.c_str(),
                passed ? "PASS" : "FAIL", double(render.frameCount()) / render.rate,
                figures.c_str());
    const auto shortOf = STILL_SHORT.find(c.file);
    if (shortOf == STILL_SHORT.end()) {
        EXPECT_TRUE(passed) << c.file << " does not play as the tracker does: " << figures;
    } else {
        EXPECT_FALSE(passed) << c.file << " now passes: remove it from the list";
        std::printf("%-28s still short: %s\n", c.file.c_str(), shortOf->second.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, XmCase, testing::ValuesIn(allCases()), testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(XmCase);

TEST(XmCases, FolderIsThere) {
    if (!std::filesystem::is_directory(FOLDER))
        GTEST_SKIP() << "no playback test modules at " << FOLDER
                     << " (set INVITE_XM_TESTS_DIR to the folder that holds CASES.tsv)";
    EXPECT_FALSE(allCases().empty()) << FOLDER << "/CASES.tsv lists no case";
}

// Both lists name cases that exist, with the check they are listed for.
TEST(XmCases, ListsNameRealCases) {
    if (!std::filesystem::is_directory(FOLDER)) GTEST_SKIP() << "no folder " << FOLDER;
    const std::vector<xmcases::Case> cases = allCases();
    auto checkOf = [&](const std::string& file) {
        for (const xmcases::Case& c : cases)
            if (c.file == file) return c.check;
        return std::string();
    };
    for (const auto& [file, reason] : STILL_SHORT) {
        const std::string check = checkOf(file);
        const auto rtm = READ_THE_MODULE.find(file);
        EXPECT_TRUE(check == "left-equals-right" || check == "silent" ||
                    (rtm != READ_THE_MODULE.end() && rtm->second.untilSeconds >= 0))
            << file << " on the still-short list is not a judged case";
    }
    for (const auto& [file, instruments] : RECORDED_IN_SAMPLES)
        EXPECT_EQ(checkOf(file), "left-equals-right") << file;
    for (const auto& [file, channels] : RECORDED_IN_CHANNELS)
        EXPECT_EQ(checkOf(file), "left-equals-right") << file;
    for (const auto& [file, check] : CANCELLING)
        EXPECT_EQ(checkOf(file), "left-equals-right") << file;
    for (const auto& [file, entry] : READ_THE_MODULE)
        EXPECT_EQ(checkOf(file), "read-the-module") << file;
}

} // namespace
