// The words of the show where no system font can be used: invite-capture, run with a
// fontconfig that finds no usable outline face, still shows the words of 30 s and 141 s,
// drawn with the letters built into the program, and says so in one line. The frames are
// compared with those of a run on the face the built-in table was made from.
#include "gfx/builtin_glyphs.h"
#include "platform/glyph_outline.h"
#include "tools/capture/png_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A copy of `font` with the bytes of its table `tag` overwritten, as a damaged file has them.
bool damagedCopy(const std::string& font, const char* tag, const std::string& out) {
    std::string bytes = slurp(font);
    if (bytes.size() < 12) return false;
    auto be = [&](std::size_t at, int n) {
        unsigned long v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    const unsigned long tables = be(4, 2);
    for (unsigned long i = 0; i < tables; ++i) {
        const std::size_t record = 12 + 16 * i;
        if (bytes.compare(record, 4, tag) != 0) continue;
        const unsigned long offset = be(record + 8, 4), length = be(record + 12, 4);
        if (offset + length > bytes.size()) return false;
        for (unsigned long k = 0; k < length; ++k)
            bytes[offset + k] = '\xff';
        std::ofstream(out, std::ios::binary) << bytes;
        return true;
    }
    return false;
}

// A fontconfig configuration that knows only the folder `dir` (none when empty).
void writeConfiguration(const std::string& path, const std::string& dir) {
    std::ofstream f(path);
    f << "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    if (!dir.empty()) f << "  <dir>" << dir << "</dir>\n";
    f << "  <cachedir>" << path << ".cache</cachedir>\n</fontconfig>\n";
}

// The share of pixels of which a channel differs by more than 24.
double changed(const RgbImage& a, const RgbImage& b) {
    long n = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3)
        for (int c = 0; c < 3; ++c)
            if (std::abs(a.rgb[i + c] - b.rgb[i + c]) > 24) {
                ++n;
                break;
            }
    return n / (a.rgb.size() / 3.0);
}

const char* const LATO_BLACK = "/usr/share/fonts/truetype/lato/Lato-Black.ttf";
const char* const BITMAP_FONTS = "/usr/share/fonts/X11/misc";
const char* const TIMES[] = {"030000", "141000"};

struct Case {
    std::string name;
    std::string folder; // the configuration's one font folder; none when empty
};

TEST(BuiltinLetters, TheWordsAppearWithoutAUsableSystemFont) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    // The reference run must draw the face the table was made from.
    platform::GlyphFace* face = platform::openGlyphFace("Arial Black");
    const std::string systemFace = face ? platform::glyphFaceName(face) : "";
    platform::closeGlyphFace(face);
    if (systemFace != builtinGlyphFaceName())
        GTEST_SKIP() << "the table holds " << builtinGlyphFaceName() << ", this system draws "
                     << systemFace;
    struct stat st;
    if (stat(LATO_BLACK, &st) != 0) GTEST_SKIP() << "no " << LATO_BLACK;

    char root[] = "/tmp/invite-letters-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    const std::string dir = root;
    std::vector<Case> cases = {{"no font at all", ""}};
    if (stat(BITMAP_FONTS, &st) == 0) cases.push_back({"bitmap faces only", BITMAP_FONTS});
    for (const char* table : {"glyf", "loca"}) {
        const std::string folder = dir + "/damaged-" + table;
        mkdir(folder.c_str(), 0755);
        ASSERT_TRUE(damagedCopy(LATO_BLACK, table, folder + "/Lato-Black.ttf"));
        cases.push_back({std::string("Lato Black with its ") + table + " table damaged", folder});
    }

    // All the runs at once, at 10 frames a second (the times fall on frames).
    std::string command;
    auto run = [&](const std::string& name, const std::string& environment) {
        const std::string out = dir + "/" + name;
        mkdir(out.c_str(), 0755);
        command += environment + " \"" + INVITE_BINARY_DIR + "/invite-capture\" --out " + out +
                   " --at 30,141 --fps 10 >/dev/null 2>" + out + ".err & ";
    };
    run("reference", "");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string conf = dir + "/case" + std::to_string(i) + ".conf";
        writeConfiguration(conf, cases[i].folder);
        run("case" + std::to_string(i), "FONTCONFIG_FILE=" + conf);
    }
    ASSERT_EQ(std::system((command + "wait").c_str()), 0);

    const std::string line = "invite-capture: no usable system font for the words: they are "
                             "drawn with the letters built into the program (" +
                             std::string(builtinGlyphFaceName()) + ")\n";
    EXPECT_EQ(slurp(dir + "/reference.err").find("no usable system font"), std::string::npos);
    RgbImage reference[2];
    for (int t = 0; t < 2; ++t)
        ASSERT_TRUE(readPng(dir + "/reference/frame_" + TIMES[t] + ".png", &reference[t]));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string out = dir + "/case" + std::to_string(i);
        const std::string err = slurp(out + ".err");
        EXPECT_EQ(err.substr(0, err.find('\n') + 1), line);
        for (int t = 0; t < 2; ++t) {
            RgbImage frame;
            ASSERT_TRUE(readPng(out + "/frame_" + TIMES[t] + ".png", &frame)) << TIMES[t];
            // The same words: only the edges of the letters may move, by the table's grid.
            EXPECT_LT(changed(frame, reference[t]), 0.002) << TIMES[t];
        }
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
