// The two scenes of words: the state and stacks they leave, the sway, which words show when
// and where (drawn here with a plain white texture, so every letter pixel is lit), and the
// words in frames of the real show captured on the simulated clock.
#include "tests/gl/support/gl_fixture.h"

#include "app/gl_window.h"
#include "scenes/frame_clock.h"
#include "scenes/show_assets.h"
#include "scenes/show_state.h"
#include "scenes/text_scenes.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Where each word of the show stands, as the invitation's design places it.
struct Placement {
    const char* word;
    float x, y, z;
};
const Placement PLACES[] = {
    {"GRUVANT", -1.9f, -0.3f, -4.0f},  {"INVITES", -1.7f, -0.3f, -4.0f},
    {"YOU", -1.0f, -0.3f, -4.0f},      {"TO", -0.5f, -0.3f, -4.0f},
    {"Tremavolk", -2.0f, 0.3f, -3.8f}, {"2001", -0.9f, -0.5f, -2.0f},
    {"Helsinki", -2.0f, 0.3f, -4.0f},  {"Finland", -1.0f, -0.7f, -4.0f},
    {"15..17", -2.0f, 0.3f, -4.0f},    {"June", -1.0f, -0.7f, -4.0f},
    {"PC Demo", -1.7f, 0.7f, -4.0f},   {"64k intro", -1.7f, 0.0f, -4.0f},
    {"Oldsk00l", -1.7f, -0.7f, -4.0f}, {"Linux demo", -2.2f, -1.3f, -4.0f},
    {"Tracked", -1.7f, 0.7f, -4.0f},   {"Traced", -1.4f, 0.0f, -4.0f},
    {"Ansi", -0.9f, -0.7f, -4.0f},
};

const Placement& placeOf(const std::string& word) {
    for (const Placement& p : PLACES)
        if (word == p.word) return p;
    ADD_FAILURE() << "no place for " << word;
    return PLACES[0];
}

// A rectangle of pixels, rows counted from the top, edges included.
struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0 || y1 < y0; }
    void add(int x, int y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    void add(const Box& b) {
        if (b.empty()) return;
        add(b.x0, b.y0);
        add(b.x1, b.y1);
    }
    bool contains(int x, int y, int margin) const {
        return x >= x0 - margin && x <= x1 + margin && y >= y0 - margin && y <= y1 + margin;
    }
    Box clipped() const {
        Box b;
        b.x0 = std::max(x0, 0);
        b.y0 = std::max(y0, 0);
        b.x1 = std::min(x1, 639);
        b.y1 = std::min(y1, 479);
        return b;
    }
};

// The screen box of `word` placed at `p` and tilted by `tilt` degrees about its x axis: for
// each of its letters, every corner of the solid box around it, front and back, through the
// window's projection; letters wholly off the screen are left out.
Box screenBox(const std::string& word, const Placement& p, double tilt) {
    GLdouble projection[16], identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const double a = tilt * M_PI / 180.0;
    Box box;
    double pen = 0;
    for (unsigned char c : word) {
        const GlyphMetrics& m = font->glyphMetrics[c];
        Box letter;
        for (double x : {pen + m.originX, pen + m.originX + m.blackBoxX})
            for (double y : {double(m.originY) - m.blackBoxY, double(m.originY)})
                for (double z : {0.0, -0.11}) {
                    double ry = y * std::cos(a) - z * std::sin(a);
                    double rz = y * std::sin(a) + z * std::cos(a);
                    GLdouble wx, wy, wz;
                    gluProject(p.x + x, p.y + ry, p.z + rz, identity, projection, viewport, &wx,
                               &wy, &wz);
                    letter.add(static_cast<int>(std::floor(wx)),
                               static_cast<int>(479 - std::floor(wy)));
                }
        if (m.blackBoxX > 0 && !letter.clipped().empty()) box.add(letter.clipped());
        pen += m.cellIncX;
    }
    return box;
}

// The box of a word over the whole sway, from -30 to 30 degrees.
Box swayBox(const std::string& word) {
    Box box;
    for (double tilt = -30.0; tilt <= 30.0; tilt += 2.5)
        box.add(screenBox(word, placeOf(word), tilt));
    return box;
}

class TextScenesTest : public GlTest {
  protected:
    static Texture* white;
    static Texture* picture;

    static void SetUpTestSuite() {
        GlTest::SetUpTestSuite();
        if (!mainWindow || font) return;
        font = new OutlineFont(0.11f, "Arial Black");
        const std::uint8_t pixels[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                         255, 255, 255, 255, 255, 255, 255, 255};
        white = new Texture(2, 2, 4, pixels);
        images[0] = new TgaImage;
        images[0]->loadResource(114);
        picture =
            new Texture(static_cast<int>(images[0]->width), static_cast<int>(images[0]->height),
                        static_cast<int>(images[0]->bytesPerPixel), images[0]->pixels);
    }
    void SetUp() override {
        GlTest::SetUp();
        textures[0] = white;
        swayPhase = 0.0f;
        frameClock.timeStep = 0.0f;
        glMatrixMode(GL_MODELVIEW);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};
Texture* TextScenesTest::white = nullptr;
Texture* TextScenesTest::picture = nullptr;

// The box around every lit pixel.
Box litBox(const RgbImage& image) {
    Box box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            if (p[0] + p[1] + p[2] > 0) box.add(x, y);
        }
    return box;
}

std::string describe(const Box& b) {
    char text[64];
    std::snprintf(text, sizeof text, "[%d..%d] x [%d..%d]", b.x0, b.x1, b.y0, b.y1);
    return text;
}

void expectSameBox(const Box& drawn, const Box& expected) {
    EXPECT_FALSE(expected.empty());
    EXPECT_NEAR(drawn.x0, expected.x0, 2) << describe(drawn) << " for " << describe(expected);
    EXPECT_NEAR(drawn.x1, expected.x1, 2) << describe(drawn) << " for " << describe(expected);
    EXPECT_NEAR(drawn.y0, expected.y0, 2) << describe(drawn) << " for " << describe(expected);
    EXPECT_NEAR(drawn.y1, expected.y1, 2) << describe(drawn) << " for " << describe(expected);
}

TEST_F(TextScenesTest, StacksStateAndSwayPhaseFrameAfterFrame) {
    // Somebody's texture matrix, which the routines must give back untouched.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glRotatef(20.0f, 0.0f, 0.0f, 1.0f);
    GLfloat textureBefore[16];
    glGetFloatv(GL_TEXTURE_MATRIX, textureBefore);
    const int modelviewDepth = stackDepth(GL_MODELVIEW_STACK_DEPTH);
    const int textureDepth = stackDepth(GL_TEXTURE_STACK_DEPTH);
    const int projectionDepth = stackDepth(GL_PROJECTION_STACK_DEPTH);

    struct Run {
        void (*routine)();
        float from, to, timeStep;
    };
    // The phase goes on from one routine to the other; a zero step (the first frames of the
    // show) leaves it where it is.
    const Run runs[] = {{drawInvitationWords, 25.5f, 26.0f, 0.0f},
                        {drawInvitationWords, 26.0f, 51.0f, 1.7f},
                        {drawClosingWords, 140.0f, 143.0f, 2.5f}};
    double expectedPhase = 0.0;
    for (const Run& run : runs)
        for (float t = run.from + 0.07f; t <= run.to; t += 0.3f) {
            SCOPED_TRACE(t);
            demoTime = t;
            frameClock.timeStep = run.timeStep;
            glMatrixMode(t < 100.0f ? GL_PROJECTION : GL_TEXTURE); // whatever was left
            run.routine();
            expectedPhase += run.timeStep;
            ASSERT_NEAR(swayPhase, expectedPhase, 1e-3);
            ASSERT_EQ(currentMatrixMode(), GL_MODELVIEW);
            ASSERT_EQ(stackDepth(GL_MODELVIEW_STACK_DEPTH), modelviewDepth);
            ASSERT_EQ(stackDepth(GL_TEXTURE_STACK_DEPTH), textureDepth);
            ASSERT_EQ(stackDepth(GL_PROJECTION_STACK_DEPTH), projectionDepth);
            ASSERT_TRUE(takeGlErrors().empty());
        }
    glMatrixMode(GL_TEXTURE);
    GLfloat textureAfter[16];
    glGetFloatv(GL_TEXTURE_MATRIX, textureAfter);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(textureAfter[i], textureBefore[i]);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);

    // What they leave for the routines after them.
    GLint mode = 0;
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_SPHERE_MAP);
    glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_SPHERE_MAP);
    GLfloat environment = 0;
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &environment);
    EXPECT_EQ(environment, GL_REPLACE);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(TextScenesTest, InvitationWordsInTheirWindowsAndPlaces) {
    struct Case {
        float time;
        std::vector<std::string> words;
    };
    const float justAfter28 = std::nextafter(28.0f, 29.0f);
    const Case cases[] = {
        {25.51f, {"GRUVANT"}},
        {28.0f, {"GRUVANT"}},
        {justAfter28, {"INVITES"}},
        {32.0f, {"YOU"}},
        {34.0f, {"TO"}},
        {37.5f, {"Tremavolk", "2001"}},
        {40.5f, {"Helsinki"}},
        {41.5f, {"Helsinki", "Finland"}},
        {42.5f, {"15..17"}},
        {43.5f, {"15..17", "June"}},
        {44.5f, {"PC Demo"}},
        {45.5f, {"PC Demo", "64k intro"}},
        {46.5f, {"PC Demo", "64k intro", "Oldsk00l"}},
        {47.5f, {"PC Demo", "64k intro", "Oldsk00l", "Linux demo"}},
        {48.0f, {"PC Demo", "64k intro", "Oldsk00l", "Linux demo"}},
        {48.5f, {"Tracked"}},
        {49.5f, {"Traced"}},
        {50.5f, {"Ansi"}},
        {51.0f, {"Ansi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.time << " s");
        glClear(GL_COLOR_BUFFER_BIT);
        demoTime = c.time;
        drawInvitationWords();
        RgbImage image = readBackBuffer();
        Box expected;
        for (const std::string& word : c.words)
            expected.add(screenBox(word, placeOf(word), 0.0).clipped());
        expectSameBox(litBox(image), expected);
        // Each word shows where it stands.
        for (const std::string& word : c.words) {
            Box own = screenBox(word, placeOf(word), 0.0).clipped();
            long lit = 0;
            for (int y = own.y0; y <= own.y1; ++y)
                for (int x = own.x0; x <= own.x1; ++x)
                    lit += image.at(x, y)[0] > 0;
            EXPECT_GT(lit, (own.x1 - own.x0 + 1) * (own.y1 - own.y0 + 1) / 5) << word;
        }
    }
    // Between the windows of the routine nothing is left out: from 25.5 to 51 every frame
    // shows at least one word.
    for (float t = 25.55f; t <= 51.0f; t += 0.25f) {
        glClear(GL_COLOR_BUFFER_BIT);
        demoTime = t;
        drawInvitationWords();
        EXPECT_FALSE(litBox(readBackBuffer()).empty()) << "at " << t;
    }
}

TEST_F(TextScenesTest, ClosingWordsInEveryFrame) {
    // No windows: whenever the routine runs, both words show, upright at a phase of 0 or 180.
    for (float time : {140.01f, 141.5f, 143.0f, 12.0f}) {
        for (float phase : {0.0f, 180.0f, 360.0f}) {
            SCOPED_TRACE(testing::Message() << "at " << time << " s, phase " << phase);
            glClear(GL_COLOR_BUFFER_BIT);
            demoTime = time;
            swayPhase = phase;
            drawClosingWords();
            Box expected = screenBox("Tremavolk", placeOf("Tremavolk"), 0.0);
            expected.add(screenBox("2001", placeOf("2001"), 0.0));
            expectSameBox(litBox(readBackBuffer()), expected);
        }
    }
}

TEST_F(TextScenesTest, WordsSwayAboutTheirBaseLines) {
    struct Case {
        float phase; // degrees
        double tilt; // degrees about the word's x axis: 30 sin(phase)
    };
    const Case cases[] = {{90.0f, 30.0},   {270.0f, -30.0}, {30.0f, 15.0},
                          {-30.0f, -15.0}, {450.0f, 30.0},  {0.0f, 0.0}};
    for (const char* word : {"YOU", "TO"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << word << ", phase " << c.phase);
            glClear(GL_COLOR_BUFFER_BIT);
            demoTime = std::string(word) == "YOU" ? 32.0f : 34.0f;
            swayPhase = c.phase;
            drawInvitationWords();
            Box expected = screenBox(word, placeOf(word), c.tilt);
            Box drawn = litBox(readBackBuffer());
            // The top and bottom of a tilted word follow its box; how far its ends reach
            // depends on the letters' shapes, so those are compared upright only.
            EXPECT_NEAR(drawn.y0, expected.y0, 2) << describe(drawn) << describe(expected);
            EXPECT_NEAR(drawn.y1, expected.y1, 2) << describe(drawn) << describe(expected);
            if (c.tilt == 0.0) expectSameBox(drawn, expected);
        }
    }
}

TEST_F(TextScenesTest, LettersShowTheFirstPictureSphereMapped) {
    textures[0] = picture;
    demoTime = 37.5f;
    drawInvitationWords();
    RgbImage image = readBackBuffer();
    // The picture's bytes reach OpenGL as they are stored (blue first), so its colours show
    // as yellow-green; over the letters they vary with the direction each face looks.
    Box box = screenBox("2001", placeOf("2001"), 0.0).clipped();
    double r = 0, g = 0, b = 0;
    int lit = 0, brightest = 0, darkest = 255 * 3;
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x) {
            const std::uint8_t* p = image.at(x, y);
            int sum = p[0] + p[1] + p[2];
            if (sum == 0) continue;
            ++lit;
            r += p[0];
            g += p[1];
            b += p[2];
            brightest = std::max(brightest, sum);
            darkest = std::min(darkest, sum);
        }
    ASSERT_GT(lit, 1000);
    EXPECT_GT(r / lit, b / lit + 10);
    EXPECT_GT(g / lit, b / lit + 10);
    EXPECT_GT(brightest - darkest, 120);
}

// ---- in frames of the real show ---------------------------------------------------------------

// Pixels that look like the letters. The first picture reaches the screen in yellow-green and
// white; the invitation's backdrop (the third picture) is blue to lavender, so anything not
// bluish stands out there. Over the bright finale the letters darken what they cover with
// their yellow-green, while the finale itself is white, pink and purple.
bool notBluish(const std::uint8_t* p) {
    return p[1] + 2 >= p[2] && p[1] > 40;
}
bool yellowGreen(const std::uint8_t* p) {
    return p[1] > p[2] + 10;
}

double letterShare(const RgbImage& image, const Box& box, bool inside,
                   bool (*letterColoured)(const std::uint8_t*)) {
    long hits = 0, total = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            if (box.contains(x, y, 0) != inside) continue;
            ++total;
            hits += letterColoured(image.at(x, y));
        }
    return total ? double(hits) / total : 0.0;
}

TEST_F(TextScenesTest, CapturedFramesShowTheWordsInTheirWindows) {
    struct Frame {
        double time;
        std::vector<std::string> words; // empty: a frame without words
    };
    const Frame frames[] = {
        {26.5, {"GRUVANT"}},
        {27.0, {"GRUVANT"}},
        {30.0, {"INVITES"}},
        {32.5, {"YOU"}},
        {34.5, {"TO"}},
        {38.0, {"Tremavolk", "2001"}},
        {41.7, {"Helsinki", "Finland"}},
        {43.7, {"15..17", "June"}},
        {47.7, {"PC Demo", "64k intro", "Oldsk00l", "Linux demo"}},
        {48.7, {"Tracked"}},
        {49.7, {"Traced"}},
        {50.7, {"Ansi"}},
        {51.0, {"Ansi"}},
        {139.5, {}},
        {141.0, {"Tremavolk", "2001"}},
        {142.7, {"Tremavolk", "2001"}},
    };
    std::string dir = std::string(INVITE_BINARY_DIR) + "/tests/gl/text_frames";
    std::string times;
    for (const Frame& f : frames)
        times += (times.empty() ? "" : ",") + std::to_string(f.time);
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    ASSERT_EQ(runCapture("--out '" + dir + "' --at " + times + " --fps 30 > /dev/null"), 0);

    Box closing = swayBox("Tremavolk");
    closing.add(swayBox("2001"));
    for (const Frame& f : frames) {
        SCOPED_TRACE(testing::Message() << "at " << f.time << " s");
        char name[64];
        std::snprintf(name, sizeof name, "/frame_%06ld.png", std::lround(f.time * 1000));
        RgbImage image;
        ASSERT_TRUE(readPng(dir + name, &image));
        const bool invitation = f.time < 100;
        auto letterColoured = invitation ? notBluish : yellowGreen;
        if (f.words.empty()) {
            // Just before the closing words, over the finale: nothing of their colour where
            // they are about to stand.
            EXPECT_LT(letterShare(image, closing.clipped(), true, letterColoured), 0.01);
            continue;
        }
        // Each word's letters show where the table puts it...
        Box words;
        for (const std::string& w : f.words) {
            Box own = swayBox(w).clipped();
            words.add(own);
            EXPECT_GT(letterShare(image, own, true, letterColoured), invitation ? 0.2 : 0.05) << w;
        }
        // ...and nothing of any word outside them: the words of other windows are gone.
        EXPECT_LT(letterShare(image, words, false, letterColoured), 0.01);
    }
}

} // namespace
