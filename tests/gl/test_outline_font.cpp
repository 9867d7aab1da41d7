// The 3-D outline font: the face it finds, the glyph outlines of the byte codes, the solid
// letters in its display lists (read back through feedback mode) and what print draws.
#include "tests/gl/support/gl_fixture.h"

#include "app/gl_window.h"
#include "gfx/glyph_flattening.h"
#include "gfx/outline_font.h"
#include "platform/glyph_outline.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const float EXTRUSION = 0.11f;

// ---- the glyph outlines of the platform layer ------------------------------------------------

// The character of `code` as the font takes it: the face's curves, flattened.
bool loadGlyphOutline(platform::GlyphFace* face, unsigned char code,
                      platform::GlyphOutline* outline) {
    platform::GlyphCurves curves;
    *outline = platform::GlyphOutline{};
    if (!platform::loadGlyphCurves(face, code, &curves)) return false;
    flattenGlyph(curves, outline);
    return true;
}

double signedArea(const platform::GlyphOutline& o) {
    double area = 0.0;
    int start = 0;
    for (int end : o.contourEnds) {
        for (int i = start; i < end; ++i) {
            const platform::GlyphPoint& a = o.points[i];
            const platform::GlyphPoint& b = o.points[i + 1 < end ? i + 1 : start];
            area += 0.5 * (double(a.x) * b.y - double(b.x) * a.y);
        }
        start = end;
    }
    return area;
}

double perimeter(const platform::GlyphOutline& o) {
    double length = 0.0;
    int start = 0;
    for (int end : o.contourEnds) {
        for (int i = start; i < end; ++i) {
            const platform::GlyphPoint& a = o.points[i];
            const platform::GlyphPoint& b = o.points[i + 1 < end ? i + 1 : start];
            length += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
        }
        start = end;
    }
    return length;
}

TEST(GlyphFace, FindsTheNamedFaceOrAHeavyFallback) {
    struct Case {
        const char* asked;
        const char* expected; // "Family Style" of the face opened
    };
    // fontconfig answers an unknown family with its default face (here DejaVu Sans Book):
    // that answer must not be taken. fonts-lato and fonts-dejavu-core are installed with the
    // program; "Arial Black" itself is not.
    const Case cases[] = {
        {"No Such Face", "Lato Black"},
        {"DejaVu Sans", "DejaVu Sans Bold"},
        {"dejavu sans", "DejaVu Sans Bold"},
        {"Lato", "Lato Bold"},
        {"", "Lato Black"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        platform::GlyphFace* face = platform::openGlyphFace(c.asked);
        ASSERT_NE(face, nullptr);
        EXPECT_STREQ(platform::glyphFaceName(face), c.expected);
        platform::closeGlyphFace(face);
    }
    platform::GlyphFace* face = platform::openGlyphFace("Arial Black");
    ASSERT_NE(face, nullptr);
    std::string name = platform::glyphFaceName(face);
    EXPECT_TRUE(name.rfind("Arial Black", 0) == 0 || name == "Lato Black") << name;
    platform::closeGlyphFace(face);
}

TEST(GlyphFace, ByteCodesReadAsWindows1252) {
    platform::GlyphFace* face = platform::openGlyphFace("Arial Black");
    ASSERT_NE(face, nullptr);
    platform::GlyphOutline e, o;
    ASSERT_TRUE(loadGlyphOutline(face, 'e', &e));
    struct Case {
        unsigned char code;
        bool character;
        bool contours;
    };
    const Case cases[] = {
        {0x00, false, false}, {0x09, false, false}, {0x1F, false, false}, {0x7F, false, false},
        {0x81, false, false}, {0x8D, false, false}, {0x8F, false, false}, {0x90, false, false},
        {0x9D, false, false}, {0x20, true, false},  {0xA0, true, false},  {'A', true, true},
        {0x80, true, true}, // euro sign
        {0x8A, true, true}, // S with caron
        {0x99, true, true}, // trade mark sign
        {0xE9, true, true}, // e with acute
        {0xFF, true, true}, // y with diaeresis
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        EXPECT_EQ(loadGlyphOutline(face, c.code, &o), c.character);
        EXPECT_EQ(!o.contourEnds.empty(), c.contours);
        if (c.character) {
            EXPECT_GT(o.advance, 0.1f);
        } else {
            EXPECT_EQ(o.advance, 0.0f);
        }
    }
    // The accented letter is the letter and its accent.
    ASSERT_TRUE(loadGlyphOutline(face, 0xE9, &o));
    EXPECT_EQ(o.contourEnds.size(), e.contourEnds.size() + 1);
    EXPECT_NEAR(o.advance, e.advance, 1e-6);
    platform::closeGlyphFace(face);
}

TEST(GlyphFace, OutlinesAreInEmsWithTheFilledAreaOnTheLeft) {
    for (const char* name : {"Arial Black", "DejaVu Sans"}) {
        SCOPED_TRACE(name);
        platform::GlyphFace* face = platform::openGlyphFace(name);
        ASSERT_NE(face, nullptr);
        platform::GlyphOutline h, o;
        ASSERT_TRUE(loadGlyphOutline(face, 'H', &h));
        ASSERT_TRUE(loadGlyphOutline(face, 'O', &o));
        // A capital stands on the base line and is about 0.7 em high.
        float minY = 1e9f, maxY = -1e9f;
        for (const platform::GlyphPoint& p : h.points) {
            minY = std::fmin(minY, p.y);
            maxY = std::fmax(maxY, p.y);
        }
        EXPECT_NEAR(minY, 0.0f, 0.002f);
        EXPECT_GT(maxY, 0.65f);
        EXPECT_LT(maxY, 0.8f);
        EXPECT_GT(h.advance, 0.6f);
        EXPECT_LT(h.advance, 1.0f);
        // Counter-clockwise outer contours: positive area, and the hole of the O takes away.
        ASSERT_EQ(o.contourEnds.size(), 2u);
        EXPECT_GT(signedArea(h), 0.1);
        EXPECT_GT(signedArea(o), 0.1);
        // The outer contour turns left all the way round; the hole's contour takes away.
        platform::GlyphOutline ring[2];
        for (int k = 0; k < 2; ++k) {
            int start = k == 0 ? 0 : o.contourEnds[0];
            ring[k].points.assign(o.points.begin() + start, o.points.begin() + o.contourEnds[k]);
            ring[k].contourEnds.push_back(o.contourEnds[k] - start);
        }
        const platform::GlyphOutline& outer =
            std::fabs(signedArea(ring[0])) > std::fabs(signedArea(ring[1])) ? ring[0] : ring[1];
        const platform::GlyphOutline& hole = &outer == &ring[0] ? ring[1] : ring[0];
        EXPECT_GT(signedArea(outer), 0.2);
        EXPECT_LT(signedArea(hole), -0.05);
        // The curves are flattened finely: the O's outer contour is a smooth ring of points,
        // none of its pieces turning by more than 20 degrees.
        const int n = static_cast<int>(outer.points.size());
        EXPECT_GE(n, 24);
        for (int i = 0; i < n; ++i) {
            const platform::GlyphPoint& a = outer.points[(i + n - 1) % n];
            const platform::GlyphPoint& b = outer.points[i];
            const platform::GlyphPoint& c = outer.points[(i + 1) % n];
            double turn = std::atan2((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x),
                                     (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y));
            EXPECT_LT(std::fabs(turn), 20.0 * M_PI / 180.0) << "at point " << i;
            EXPECT_GT(turn, -1e-3) << "at point " << i;
        }
        platform::closeGlyphFace(face);
    }
}

// ---- the display lists ------------------------------------------------------------------------

class OutlineFontTest : public GlTest {
  protected:
    static OutlineFont* font;
    static void SetUpTestSuite() {
        GlTest::SetUpTestSuite();
        if (mainWindow && !font) font = new OutlineFont(EXTRUSION, "Arial Black");
    }
    void SetUp() override {
        GlTest::SetUp();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
    }
    void TearDown() override {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        EXPECT_TRUE(takeGlErrors().empty());
    }
};
OutlineFont* OutlineFontTest::font = nullptr;

struct Matrix {
    GLfloat m[16];
};

Matrix modelview() {
    Matrix m;
    glGetFloatv(GL_MODELVIEW_MATRIX, m.m);
    return m;
}

bool sameMatrix(const Matrix& a, const Matrix& b) {
    return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

// Looks at the letters from (0, 0.3, 5) with the show's projection, on black.
void standardView() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.0552, 0.0552, -0.0414, 0.0414, 0.1, 100.0); // 45 degrees high, 4:3
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(-2.0f, -0.3f, -5.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

long litPixels(const RgbImage& image) {
    long n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            if (p[0] + p[1] + p[2] > 0) ++n;
        }
    return n;
}

TEST_F(OutlineFontTest, EmptyTextAndCode255DrawNothingAndKeepTheMatrix) {
    for (const char* text : {"", "\xff", "\xff\xff\xff", "\x01\x1f\x7f\x81"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        standardView();
        Matrix before = modelview();
        font->print(text);
        EXPECT_TRUE(sameMatrix(modelview(), before));
        EXPECT_EQ(litPixels(readBackBuffer()), 0);
    }
    font->print(nullptr);
    // A letter does both, so the checks above would see them.
    standardView();
    Matrix before = modelview();
    font->print("A");
    EXPECT_FALSE(sameMatrix(modelview(), before));
    EXPECT_GT(litPixels(readBackBuffer()), 500);
    EXPECT_EQ(font->glyphMetrics[255].cellIncX, 0.0f);
}

TEST_F(OutlineFontTest, PrintLeavesItsState) {
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.2f, 0.3f, 0.4f, 0.5f);
    glListBase(7);
    font->print("");
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint base = 0;
    glGetIntegerv(GL_LIST_BASE, &base);
    EXPECT_EQ(static_cast<unsigned>(base), font->listBase);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    for (GLfloat c : colour)
        EXPECT_EQ(c, 1.0f);
    glDisable(GL_TEXTURE_2D);
}

TEST_F(OutlineFontTest, TwoPrintsContinueOneLine) {
    struct Case {
        const char* first;
        const char* second;
    };
    const Case cases[] = {{"Trema", "volk"}, {"PC", " Demo"}, {"15.", ".17"}};
    for (const Case& c : cases) {
        std::string whole = std::string(c.first) + c.second;
        SCOPED_TRACE(whole);
        standardView();
        font->print(whole.c_str());
        Matrix once = modelview();
        RgbImage onePrint = readBackBuffer();

        standardView();
        font->print(c.first);
        font->print(c.second);
        Matrix twice = modelview();
        RgbImage twoPrints = readBackBuffer();

        // The origin moved by the sum of the advances, along x only.
        Matrix start;
        standardView();
        start = modelview();
        float width = 0.0f;
        for (unsigned char ch : whole)
            width += font->glyphMetrics[ch].cellIncX;
        EXPECT_NEAR(twice.m[12] - start.m[12], width, 1e-4);
        EXPECT_NEAR(twice.m[13], start.m[13], 1e-6);
        EXPECT_NEAR(twice.m[14], start.m[14], 1e-6);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(twice.m[i], once.m[i], 1e-5);
        // What shows is the same line of text.
        long differing = 0;
        for (std::size_t i = 0; i < onePrint.rgb.size(); ++i)
            if (onePrint.rgb[i] != twoPrints.rgb[i]) ++differing;
        EXPECT_EQ(differing, 0);
        EXPECT_GT(litPixels(onePrint), 2000);
    }
}

// ---- the solid letter, read back through feedback mode --------------------------------------

struct Vertex {
    double x, y, z;    // glyph coordinates, ems
    double nx, ny, nz; // the normal, as lighting saw it
};
using Polygon = std::vector<Vertex>;

// The polygons that drawing `code`'s list produces, with the glyph's own coordinates and the
// colour that a white directional light from `light` gives each vertex (max(0, n . light)).
std::vector<Polygon> feedback(const OutlineFont& font, unsigned char code, const float light[3],
                              std::vector<double>* brightness) {
    const double S = 0.5; // glyph to clip space; the projection is the identity
    std::vector<GLfloat> buffer(1 << 18);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat position[4] = {light[0], light[1], light[2], 0.0f};
    const GLfloat white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT1, GL_AMBIENT, black);
    glLightfv(GL_LIGHT1, GL_SPECULAR, black);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glEnable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_NORMALIZE);
    glDisable(GL_CULL_FACE);
    glScaled(S, S, S);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glCallList(font.listBase + code);
    GLint n = glRenderMode(GL_RENDER);
    glDisable(GL_LIGHT1);
    glDisable(GL_LIGHTING);

    std::vector<Polygon> polygons;
    brightness->clear();
    for (GLint i = 0; i < n;) {
        GLint token = static_cast<GLint>(buffer[i++]);
        if (token == GL_PASS_THROUGH_TOKEN) {
            ++i;
            continue;
        }
        EXPECT_EQ(token, GL_POLYGON_TOKEN);
        if (token != GL_POLYGON_TOKEN) break;
        GLint count = static_cast<GLint>(buffer[i++]);
        Polygon polygon;
        for (GLint k = 0; k < count; ++k, i += 7) {
            Vertex v = {};
            v.x = (buffer[i] / 320.0 - 1.0) / S;
            v.y = (buffer[i + 1] / 240.0 - 1.0) / S;
            v.z = (2.0 * buffer[i + 2] - 1.0) / S;
            polygon.push_back(v);
            brightness->push_back(buffer[i + 3]);
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

// The polygons of a glyph with the normals recovered from six lights, one along each axis.
std::vector<Polygon> solidGlyph(const OutlineFont& font, unsigned char code) {
    const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<double> lit[6];
    std::vector<Polygon> polygons;
    for (int a = 0; a < 6; ++a) {
        std::vector<Polygon> p = feedback(font, code, axes[a], &lit[a]);
        if (a == 0) polygons = p;
        EXPECT_EQ(p.size(), polygons.size());
        if (p.size() != polygons.size()) return {};
    }
    std::size_t k = 0;
    for (Polygon& polygon : polygons)
        for (Vertex& v : polygon) {
            v.nx = lit[0][k] - lit[1][k];
            v.ny = lit[2][k] - lit[3][k];
            v.nz = lit[4][k] - lit[5][k];
            ++k;
        }
    return polygons;
}

double polygonArea(const Polygon& p) {
    double area = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vertex& a = p[i];
        const Vertex& b = p[(i + 1) % p.size()];
        area += 0.5 * (a.x * b.y - b.x * a.y);
    }
    return area;
}

bool insideTriangle(double x, double y, const Polygon& t) {
    double d[3];
    for (int i = 0; i < 3; ++i) {
        const Vertex& a = t[i];
        const Vertex& b = t[(i + 1) % 3];
        d[i] = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    }
    return (d[0] >= 0 && d[1] >= 0 && d[2] >= 0) || (d[0] <= 0 && d[1] <= 0 && d[2] <= 0);
}

// The triangles of the front face (z = 0) and of the back face that a glyph's list shows with
// back faces culled, seen from in front of it or from behind it.
struct FaceCount {
    int front = 0;
    int back = 0;
};

FaceCount visibleFaces(const OutlineFont& font, unsigned char code, bool fromBehind) {
    std::vector<GLfloat> buffer(1 << 18);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(0.5f, 0.5f, 0.5f);
    if (fromBehind) glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glCallList(font.listBase + code);
    GLint n = glRenderMode(GL_RENDER);
    glDisable(GL_CULL_FACE);
    FaceCount count;
    for (GLint i = 0; i < n;) {
        GLint token = static_cast<GLint>(buffer[i++]);
        if (token == GL_PASS_THROUGH_TOKEN) {
            ++i;
            continue;
        }
        if (token != GL_POLYGON_TOKEN) break;
        GLint vertices = static_cast<GLint>(buffer[i++]);
        Polygon p;
        bool front = true, back = true;
        for (GLint k = 0; k < vertices; ++k, i += 3) {
            // The glyph's z, whichever way round it is seen.
            double z = (2.0 * buffer[i + 2] - 1.0) / 0.5;
            if (fromBehind) z = -z;
            front = front && std::fabs(z) < 1e-4;
            back = back && std::fabs(z + EXTRUSION) < 1e-4;
            p.push_back({buffer[i] / 320.0, buffer[i + 1] / 240.0, z, 0, 0, 0});
        }
        if (std::fabs(polygonArea(p)) < 1e-9) continue;
        count.front += front;
        count.back += back;
    }
    return count;
}

struct WallPoint {
    double x, y, nx, ny;
};

// The winding number of the outline around (x, y), and whether the point is further than
// `margin` from every edge.
int windingAround(const platform::GlyphOutline& o, double x, double y, double margin, bool* clear) {
    int winding = 0;
    *clear = true;
    int start = 0;
    for (int end : o.contourEnds) {
        for (int i = start; i < end; ++i) {
            const platform::GlyphPoint& a = o.points[i];
            const platform::GlyphPoint& b = o.points[i + 1 < end ? i + 1 : start];
            double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
            if (a.y <= y && y < b.y && cross > 0) ++winding;
            if (b.y <= y && y < a.y && cross < 0) --winding;
            double dx = b.x - a.x, dy = b.y - a.y;
            double t = std::fmax(
                0.0, std::fmin(1.0, ((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy)));
            if (std::hypot(x - a.x - t * dx, y - a.y - t * dy) < margin) *clear = false;
        }
        start = end;
    }
    return winding;
}

TEST_F(OutlineFontTest, ALetterIsSolidWithANormalOnEveryFace) {
    static OutlineFont* dejaVu = new OutlineFont(EXTRUSION, "DejaVu Sans");
    struct Case {
        const char* faceName;
        const OutlineFont* font;
        unsigned char code;
    };
    // DejaVu's C with cedilla is drawn as two overlapping contours.
    const Case cases[] = {{"Arial Black", font, 'O'}, {"Arial Black", font, 'H'},
                          {"Arial Black", font, 'B'}, {"Arial Black", font, 'g'},
                          {"Arial Black", font, '4'}, {"DejaVu Sans", dejaVu, 0xC7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        platform::GlyphFace* face = platform::openGlyphFace(c.faceName);
        ASSERT_NE(face, nullptr);
        platform::GlyphOutline outline;
        ASSERT_TRUE(loadGlyphOutline(face, c.code, &outline));
        platform::closeGlyphFace(face);
        std::vector<Polygon> polygons = solidGlyph(*c.font, c.code);
        ASSERT_FALSE(polygons.empty());

        std::vector<Polygon> front;
        double frontArea = 0, backArea = 0, wallArea = 0;
        std::vector<WallPoint> walls; // the middle of each wall and its normal
        int frontTriangles = 0;
        for (const Polygon& p : polygons) {
            bool atFront = true, atBack = true;
            for (const Vertex& v : p) {
                atFront = atFront && std::fabs(v.z) < 1e-4;
                atBack = atBack && std::fabs(v.z + EXTRUSION) < 1e-4;
                EXPECT_TRUE(std::fabs(v.z) < 1e-4 || std::fabs(v.z + EXTRUSION) < 1e-4) << v.z;
                EXPECT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.0, 0.02);
            }
            if (atFront || atBack) {
                ASSERT_EQ(p.size(), 3u) << "only plain triangles";
                double area = std::fabs(polygonArea(p));
                for (const Vertex& v : p)
                    EXPECT_NEAR(v.nz, atFront ? 1.0 : -1.0, 0.01);
                if (atFront) {
                    frontArea += area;
                    front.push_back(p);
                    if (area > 1e-9) ++frontTriangles;
                } else {
                    backArea += area;
                }
                continue;
            }
            // A side wall: vertical, its normal level, pointing out of the letter.
            double cx = 0, cy = 0, nx = 0, ny = 0, minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
            for (const Vertex& v : p) {
                EXPECT_NEAR(v.nz, 0.0, 0.01);
                cx += v.x / p.size();
                cy += v.y / p.size();
                nx += v.nx;
                ny += v.ny;
                minX = std::fmin(minX, v.x);
                maxX = std::fmax(maxX, v.x);
                minY = std::fmin(minY, v.y);
                maxY = std::fmax(maxY, v.y);
            }
            double run = std::hypot(maxX - minX, maxY - minY);
            wallArea += p.size() == 4 ? run * EXTRUSION : run * EXTRUSION / 2;
            if (run < 1e-3) continue; // the zero-width joint at a corner
            // Each normal stands nearly square to its wall: on a curve the walls share theirs,
            // at a corner each keeps its own.
            const Vertex* far = &p[0];
            for (const Vertex& v : p)
                if (std::hypot(v.x - p[0].x, v.y - p[0].y) >
                    std::hypot(far->x - p[0].x, far->y - p[0].y))
                    far = &v;
            double dx = (far->x - p[0].x) / run, dy = (far->y - p[0].y) / run;
            for (const Vertex& v : p)
                EXPECT_LT(std::fabs(v.nx * dx + v.ny * dy), 0.27);
            double nl = std::hypot(nx, ny);
            walls.push_back({cx, cy, nx / nl, ny / nl});
        }
        // Out of the letter, along a wall's normal, is outside its filled area; the other way
        // is inside. (Where one contour runs inside another, its wall stands inside the letter
        // with the letter on both sides.)
        for (const WallPoint& w : walls) {
            const double e = 0.003;
            bool clear = false;
            bool enclosed = windingAround(outline, w.x + e * w.nx, w.y + e * w.ny, 0.0, &clear);
            bool outside = true, inside = false;
            for (const Polygon& t : front) {
                if (insideTriangle(w.x + e * w.nx, w.y + e * w.ny, t)) outside = false;
                if (insideTriangle(w.x - e * w.nx, w.y - e * w.ny, t)) inside = true;
            }
            EXPECT_TRUE(inside) << "wall at " << w.x << ", " << w.y;
            EXPECT_EQ(outside, !enclosed) << "wall at " << w.x << ", " << w.y;
        }
        // The front face covers what the outline encloses, by the non-zero rule: holes stay
        // open, and where contours overlap the letter is still filled.
        int checked = 0;
        for (double y = -0.3; y < 1.0; y += 0.0125)
            for (double x = -0.1; x < 1.0; x += 0.0125) {
                bool clear = false;
                bool filled = windingAround(outline, x, y, 1e-3, &clear) != 0;
                if (!clear) continue;
                bool covered = false;
                for (const Polygon& t : front)
                    covered = covered || insideTriangle(x, y, t);
                EXPECT_EQ(covered, filled) << "at " << x << ", " << y;
                ++checked;
            }
        EXPECT_GT(checked, 5000);
        // With back faces culled, each face shows from its own side only.
        FaceCount ahead = visibleFaces(*c.font, c.code, false);
        FaceCount behind = visibleFaces(*c.font, c.code, true);
        EXPECT_EQ(ahead.front, frontTriangles);
        EXPECT_EQ(ahead.back, 0);
        EXPECT_EQ(behind.front, 0);
        EXPECT_EQ(behind.back, frontTriangles);
        // The back face is as large; the walls run all around every contour.
        EXPECT_NEAR(backArea, frontArea, 1e-5);
        EXPECT_NEAR(wallArea, perimeter(outline) * EXTRUSION, 1e-3 * perimeter(outline));
        EXPECT_GT(walls.size(), 8u);
    }
}

// ---- lists recorded a few at a time ---------------------------------------------------------

// A font made from prepared shapes that records its lists later has every metric at once, and
// each list, once recorded (a few at a time, or all by a print that finds some missing), draws
// what the list of a font recorded at once draws.
TEST_F(OutlineFontTest, ListsRecordedLaterDrawWhatListsRecordedAtOnceDraw) {
    const float light[3] = {0.3f, 0.5f, 0.8f};
    const unsigned char codes[] = {'A', 'O', 'g', '4', '.', 0xC9, 0xFE};
    auto sameGlyphs = [&](const OutlineFont& later) {
        EXPECT_EQ(std::memcmp(later.glyphMetrics, font->glyphMetrics, 256 * sizeof(GlyphMetrics)),
                  0);
        for (unsigned char code : codes) {
            SCOPED_TRACE(code);
            std::vector<double> litLater, litAtOnce;
            std::vector<Polygon> a = feedback(later, code, light, &litLater);
            std::vector<Polygon> b = feedback(*font, code, light, &litAtOnce);
            ASSERT_EQ(a.size(), b.size());
            ASSERT_FALSE(a.empty());
            for (std::size_t p = 0; p < a.size(); ++p) {
                ASSERT_EQ(a[p].size(), b[p].size());
                for (std::size_t v = 0; v < a[p].size(); ++v) {
                    EXPECT_EQ(a[p][v].x, b[p][v].x);
                    EXPECT_EQ(a[p][v].y, b[p][v].y);
                    EXPECT_EQ(a[p][v].z, b[p][v].z);
                }
            }
            EXPECT_EQ(litLater, litAtOnce);
        }
    };

    // A few at a time: nothing drawn in between, then every list.
    OutlineFont* stepwise =
        new OutlineFont(EXTRUSION, std::unique_ptr<FontShapes>(new FontShapes("Arial Black")));
    ASSERT_NE(stepwise->listBase, 0u);
    EXPECT_EQ(std::memcmp(stepwise->glyphMetrics, font->glyphMetrics, 256 * sizeof(GlyphMetrics)),
              0);
    int calls = 0;
    while (stepwise->recordLists(8))
        ASSERT_LT(++calls, 256);
    EXPECT_GT(calls, 10); // the face has well over 80 glyphs: several calls were needed
    EXPECT_FALSE(stepwise->recordLists(8));
    sameGlyphs(*stepwise);

    // None recorded yet: the print records them all, and draws what the other font draws.
    OutlineFont* byPrint =
        new OutlineFont(EXTRUSION, std::unique_ptr<FontShapes>(new FontShapes("Arial Black")));
    EXPECT_TRUE(byPrint->recordLists(0));
    standardView();
    byPrint->print("Tremavolk 15.");
    RgbImage printedLater = readBackBuffer();
    EXPECT_FALSE(byPrint->recordLists(8));
    standardView();
    font->print("Tremavolk 15.");
    RgbImage printedAtOnce = readBackBuffer();
    EXPECT_EQ(printedLater.rgb, printedAtOnce.rgb);
    EXPECT_GT(litPixels(printedLater), 2000);
    sameGlyphs(*byPrint);
    // Their lists live as long as the context; the objects are left, as the show leaves its font.
}

// ---- no face at all --------------------------------------------------------------------------

// Points fontconfig at a configuration of its own, holding only the font folder `dir` (none
// when empty). fontconfig reads its configuration once, so this runs in a child process of
// its own (the threadsafe death-test style starts the test program afresh).
void useFontFolder(const std::string& dir) {
    std::string base = std::string(INVITE_BINARY_DIR) + "/tests/gl/fonts_" +
                       (dir.empty() ? std::string("none") : std::string("one"));
    std::FILE* f = std::fopen((base + ".conf").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "<?xml version=\"1.0\"?>\n<fontconfig>\n");
    if (!dir.empty()) std::fprintf(f, "  <dir>%s</dir>\n", dir.c_str());
    std::fprintf(f, "  <cachedir>%s.cache</cachedir>\n</fontconfig>\n", base.c_str());
    std::fclose(f);
    setenv("FONTCONFIG_FILE", (base + ".conf").c_str(), 1);
}

class NoFaceTest : public GlTest {};

TEST_F(NoFaceTest, WithoutAnyFaceTheBuiltInLettersAreDrawn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            useFontFolder("");
            int failures = 0;
            if (platform::openGlyphFace("Arial Black")) {
                std::fprintf(stderr, "a face was found\n");
                ++failures;
            }
            OutlineFont font(EXTRUSION, "Arial Black");
            if (!font.builtIn) {
                std::fprintf(stderr, "the font does not say its letters are the built-in ones\n");
                ++failures;
            }
            standardView();
            Matrix before = modelview();
            font.print("Tremavolk");
            if (sameMatrix(modelview(), before)) {
                std::fprintf(stderr, "the matrix did not move\n");
                ++failures;
            }
            if (litPixels(readBackBuffer()) == 0) {
                std::fprintf(stderr, "nothing was drawn\n");
                ++failures;
            }
            for (int c : {int('A'), int('z'), int('0'), 0xE9})
                if (font.glyphMetrics[c].cellIncX <= 0.0f ||
                    font.glyphMetrics[c].blackBoxY <= 0.0f) {
                    std::fprintf(stderr, "code %d has no metrics\n", c);
                    ++failures;
                }
            if (font.glyphMetrics[1].cellIncX != 0.0f || font.glyphMetrics[255].cellIncX != 0.0f) {
                std::fprintf(stderr, "a control code or code 255 has metrics\n");
                ++failures;
            }
            std::exit(failures == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(GlyphFace, WithoutLatoDejaVuSansBoldIsTaken) {
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu";
    struct stat info;
    if (stat(dejavu.c_str(), &info) != 0) GTEST_SKIP() << "no " << dejavu;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            useFontFolder(dejavu);
            platform::GlyphFace* face = platform::openGlyphFace("Arial Black");
            std::string name = face ? platform::glyphFaceName(face) : "no face";
            std::fprintf(stderr, "%s\n", name.c_str());
            std::exit(name == "DejaVu Sans Bold" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "DejaVu Sans Bold");
}

} // namespace
