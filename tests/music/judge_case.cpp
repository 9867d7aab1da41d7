// judge_case FILE [CHECK] [--frames]
//
// Judges one playback test module, or a WAV render of one, as the conformance test does, and
// prints the figures. FILE.xm is rendered through the player's offline path (first play
// through, 44,100 Hz); FILE.wav is read as it is, so a render made elsewhere can be judged by
// the same measure. CHECK is left-equals-right or silent; without it, the CASES.tsv beside FILE
// (or beside FILE's module, for a WAV named after it) says which.
#include "tests/music/support/stereo_judge.h"
#include "tests/music/support/xm_cases.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string checkFromList(const std::filesystem::path& file, const std::string& folder) {
    const std::string module = file.stem().string() + ".xm";
    for (const xmcases::Case& c : xmcases::readCases(folder))
        if (c.file == module) return c.check;
    return "";
}

} // namespace

int main(int argc, char** argv) {
    // --frames prints every judged frame of a left-equals-right case before the summary.
    const bool frames = argc > 1 && std::string(argv[argc - 1]) == "--frames";
    if (frames) --argc;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr,
                     "usage: judge_case FILE.xm|FILE.wav [left-equals-right|silent] [--frames]\n");
        return 2;
    }
    const std::filesystem::path file = argv[1];
    std::string check = argc == 3 ? argv[2] : checkFromList(file, file.parent_path().string());
    if (check.empty()) check = checkFromList(file, INVITE_XM_TESTS_DIR);
    if (check != "left-equals-right" && check != "silent") {
        std::fprintf(stderr, "judge_case: no check for %s (%s)\n", argv[1],
                     check.empty() ? "not in CASES.tsv" : check.c_str());
        return 2;
    }
    judge::StereoRender render;
    std::string why;
    const bool ok = file.extension() == ".wav"
                        ? judge::readWav(file.string(), &render, &why)
                        : xmcases::renderFirstPlay(file.string(), &render, &why);
    if (!ok) {
        std::fprintf(stderr, "judge_case: %s\n", why.c_str());
        return 1;
    }
    const double seconds = double(render.frameCount()) / render.rate;
    bool passed;
    std::string figures;
    if (check == "silent") {
        const judge::SilentFigures f = judge::judgeSilent(render);
        passed = f.passed;
        figures = f.line();
    } else {
        const judge::LeftRightFigures f = judge::judgeLeftEqualsRight(render);
        passed = f.passed;
        figures = f.line();
        if (frames)
            for (const judge::LeftRightFigures::Frame& x : f.frames)
                std::printf("%7.2f s  left %6.1f dB  right %6.1f dB  similarity %6.3f  %s%s\n",
                            x.seconds, x.leftDb, x.rightDb, x.similarity,
                            x.levelBad ? "LEVEL " : "", x.spectrumBad ? "SPECTRUM" : "");
    }
    std::printf("%-28s %-17s %s %6.2f s  %s\n", file.stem().string().c_str(), check.c_str(),
                passed ? "PASS" : "FAIL", seconds, figures.c_str());
    return passed ? 0 : 3;
}
