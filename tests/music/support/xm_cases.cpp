#include "tests/music/support/xm_cases.h"

#include "tools/xmrender/render_module.h"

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
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (header) { // "file<TAB>check"
            header = false;
            continue;
        }
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        cases.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return cases;
}

bool renderFirstPlay(const std::string& path, judge::StereoRender* out, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = "cannot open " + path;
        return false;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    Song* song = xmrender::loadModule(bytes, why);
    if (song == nullptr) return false;
    out->rate = RATE;
    out->frames.clear();
    const int64_t rendered =
        xmrender::render(song, RATE, int64_t(LONGEST_SECONDS * RATE), true,
                         [&](const int16_t* frames, int32_t count) {
                             out->frames.insert(out->frames.end(), frames, frames + 2 * count);
                         });
    releaseSong(song);
    if (rendered < 0) {
        *why = "playback did not start";
        return false;
    }
    return true;
}

} // namespace xmcases
