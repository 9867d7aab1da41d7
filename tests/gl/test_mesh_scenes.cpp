// The meshes' display lists and draw state, and the eight mesh and texture scenes: the
// stacks and matrix mode they leave, the angles they advance, and what they put on screen.
#include "tests/gl/support/gl_fixture.h"

#include "app/gl_window.h"
#include "gfx/enneper_geometry.h"
#include "gfx/knot_geometry.h"
#include "scenes/frame_clock.h"
#include "scenes/mesh_scenes.h"
#include "scenes/show_assets.h"
#include "scenes/show_state.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What the three surfaces printed while the suite built them.
std::string surfaceListing;

// Runs `work` with the process's standard output going into a temporary file; returns what
// was written.
template <class Work> std::string captureStandardOutput(Work work) {
    std::fflush(stdout);
    std::FILE* sink = std::tmpfile();
    const int saved = dup(fileno(stdout));
    dup2(fileno(sink), fileno(stdout));
    work();
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::string text;
    std::rewind(sink);
    for (int c; (c = std::fgetc(sink)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(sink);
    return text;
}

class MeshSceneTest : public GlTest {
  protected:
    static void SetUpTestSuite() {
        GlTest::SetUpTestSuite();
        if (!mainWindow || textures[0]) return;
        // The assets as start-up builds them.
        for (int i = 0; i < 3; ++i) {
            setUpShowKnot(knots[i], i);
            knots[i].build();
        }
        surfaceListing = captureStandardOutput([] {
            for (EnneperMesh& surface : surfaces)
                surface.build();
        });
        for (int i = 0; i < 3; ++i) {
            images[i] = new TgaImage;
            images[i]->loadResource(static_cast<std::uint16_t>(114 + i));
            textures[i] =
                new Texture(static_cast<int>(images[i]->width), static_cast<int>(images[i]->height),
                            static_cast<int>(images[i]->bytesPerPixel), images[i]->pixels);
        }
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    }

    void SetUp() override {
        GlTest::SetUp();
        glMatrixMode(GL_MODELVIEW);
    }
};

// Counts the triangles a display list sends down the pipeline, through feedback mode, with
// the list scaled into the view volume so that nothing is clipped.
int trianglesOf(unsigned list, float scale) {
    std::vector<GLfloat> buffer(400000);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glScalef(scale, scale, scale);
    glCallList(list);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    const GLint values = glRenderMode(GL_RENDER);
    int triangles = 0;
    for (GLint i = 0; i < values;) {
        const GLint token = static_cast<GLint>(buffer[i]);
        if (token == GL_POLYGON_TOKEN) {
            const GLint n = static_cast<GLint>(buffer[i + 1]);
            if (n == 3) ++triangles;
            i += 2 + 3 * n;
        } else if (token == GL_PASS_THROUGH_TOKEN || token == GL_POINT_TOKEN) {
            i += token == GL_POINT_TOKEN ? 4 : 2;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            i += 7;
        } else {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return triangles;
}

bool enabled(GLenum capability) {
    return glIsEnabled(capability) == GL_TRUE;
}

std::vector<GLfloat> matrixOf(GLenum which) {
    std::vector<GLfloat> m(16);
    glGetFloatv(which, m.data());
    return m;
}

// Where the model-view matrix takes the point p.
Vec3 transformed(const std::vector<GLfloat>& m, Vec3 p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

void expectNear(Vec3 actual, Vec3 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

struct Angles {
    float surface[3];
    float backdrop;
    float mesh;
};

Angles currentAngles() {
    return {{surfaces[0].angle, surfaces[1].angle, surfaces[2].angle}, backdropAngle, meshAngle};
}

struct Routine {
    const char* name;
    void (*draw)();
};

// In timeline order, the quartet and the additive knots together as in their row.
const Routine ROUTINES[] = {
    {"drawEnneperTrio", drawEnneperTrio},
    {"drawEnneperTrioBlended", drawEnneperTrioBlended},
    {"drawRotatingBackdrop", drawRotatingBackdrop},
    {"drawKnotTrio", drawKnotTrio},
    {"drawTexturedKnot", drawTexturedKnot},
    {"drawKnotQuartet", drawKnotQuartet},
    {"drawAdditiveKnots", drawAdditiveKnots},
    {"drawEnneperFinale", drawEnneperFinale},
};

} // namespace

TEST_F(MeshSceneTest, DisplayListsHoldEveryTriangle) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(knots[i].displayList, 0u);
        EXPECT_EQ(trianglesOf(knots[i].displayList, 0.1f), 1680);
        EXPECT_EQ(trianglesOf(surfaces[i].displayList, 0.05f), 128);
    }
    EXPECT_TRUE(takeGlErrors().empty());
}

// A knot whose lists are recorded later takes their names at once; recordPending or its first
// draw records them, and they draw what the lists of a knot recorded at once draw.
TEST_F(MeshSceneTest, KnotListsRecordedLaterDrawAsListsRecordedAtOnce) {
    KnotMesh byCall, byDraw;
    for (KnotMesh* knot : {&byCall, &byDraw}) {
        setUpShowKnot(*knot, 0);
        knot->recordLater(knotVertices(*knot));
        EXPECT_NE(knot->displayList, 0u);
        EXPECT_NE(knot->reversedList, 0u);
    }
    EXPECT_TRUE(byCall.recordPending());
    EXPECT_FALSE(byCall.recordPending());
    EXPECT_EQ(trianglesOf(byCall.displayList, 0.1f), 1680);
    EXPECT_EQ(trianglesOf(byCall.reversedList, 0.1f), 1680);

    auto drawn = [](KnotMesh& knot, bool reversed) {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glScalef(0.4f, 0.4f, 0.4f);
        glRotatef(30.0f, 1.0f, 1.0f, 1.0f);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        if (reversed)
            knot.drawReversed();
        else
            knot.draw();
        glDisable(GL_LIGHTING);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        return readBackBuffer();
    };
    const RgbImage later = drawn(byDraw, false);
    EXPECT_FALSE(byDraw.recordPending()); // the draw recorded them
    const RgbImage atOnce = drawn(knots[0], false);
    EXPECT_EQ(later.rgb, atOnce.rgb);
    long lit = 0;
    for (std::uint8_t value : later.rgb)
        lit += value > 0;
    EXPECT_GT(lit, 20000);
    EXPECT_EQ(drawn(byDraw, true).rgb, drawn(knots[0], true).rgb);

    KnotMesh byReversedDraw;
    setUpShowKnot(byReversedDraw, 0);
    byReversedDraw.recordLater(knotVertices(byReversedDraw));
    EXPECT_EQ(drawn(byReversedDraw, true).rgb, drawn(knots[0], true).rgb);
    EXPECT_FALSE(byReversedDraw.recordPending());
    EXPECT_TRUE(takeGlErrors().empty());
}

TEST_F(MeshSceneTest, ListsLeaveTheirLastTextureCoordinateAndColour) {
    // The additive surface takes its one texel from what knots[2]'s list left current: the
    // parameters of the last cell's far corner.
    const std::vector<KnotVertex> knotVertexList = knotVertices(knots[2]);
    glTexCoord2f(0.25f, 0.5f);
    glCallList(knots[2].displayList);
    GLfloat coordinate[4];
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coordinate);
    EXPECT_FLOAT_EQ(coordinate[0], knotVertexList.back().s);
    EXPECT_FLOAT_EQ(coordinate[1], knotVertexList.back().t);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[3], 1.0f);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glCallList(surfaces[0].displayList);
    glPopMatrix();
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_NEAR(colour[0], 0.033f, 1e-6f);
    EXPECT_NEAR(colour[1], 0.033f, 1e-6f);
    EXPECT_NEAR(colour[2], 0.033f, 1e-6f);
    EXPECT_FLOAT_EQ(colour[3], 1.0f);
    // The surface list holds no texture coordinates.
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coordinate);
    EXPECT_FLOAT_EQ(coordinate[0], knotVertexList.back().s);
}

TEST_F(MeshSceneTest, SurfaceBuildsPrintTheirVertices) {
    // Three builds with the same defaults: the same listing three times, each build's first
    // line continuing the last one of the build before.
    const std::string one = enneperListing(EnneperMesh{});
    EXPECT_EQ(surfaceListing.size(), 3 * one.size());
    EXPECT_TRUE(surfaceListing == one + one + one);
    const std::string firstLine = "-7.33 -7.33 0.00 -3.62 -3.62 0.00\n";
    EXPECT_EQ(surfaceListing.substr(0, firstLine.size()), firstLine);
}

TEST_F(MeshSceneTest, KnotDrawTurnsOnItsStateAndKeepsTheMatrix) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.5f, -1.0f, -6.0f);
    const std::vector<GLfloat> before = matrixOf(GL_MODELVIEW_MATRIX);
    knots[0].draw();
    EXPECT_TRUE(enabled(GL_TEXTURE_2D));
    EXPECT_TRUE(enabled(GL_LIGHTING));
    EXPECT_TRUE(enabled(GL_LIGHT0));
    EXPECT_EQ(matrixOf(GL_MODELVIEW_MATRIX), before);
    EXPECT_TRUE(takeGlErrors().empty());
}

TEST_F(MeshSceneTest, SurfaceDrawSetsItsStateAndReplacesTheMatrix) {
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(3.0f, 3.0f, 3.0f);
    glMatrixMode(GL_TEXTURE); // draw selects the model-view matrix itself
    EnneperMesh& surface = surfaces[1];
    const float saved = surface.angle;
    surface.angle = 90.0f;
    surface.draw();
    surface.angle = saved;
    EXPECT_EQ(currentMatrixMode(), GL_MODELVIEW);
    EXPECT_FALSE(enabled(GL_CULL_FACE));
    EXPECT_FALSE(enabled(GL_LIGHTING));
    EXPECT_FALSE(enabled(GL_DEPTH_TEST));
    EXPECT_TRUE(enabled(GL_TEXTURE_2D));
    EXPECT_TRUE(enabled(GL_BLEND));
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE);
    // Translate (0, 0, -10), turn 90 degrees about x, then 180 about y: x goes to -x, y to z.
    const std::vector<GLfloat> m = matrixOf(GL_MODELVIEW_MATRIX);
    expectNear(transformed(m, {0, 0, 0}), {0, 0, -10}, 1e-5f);
    expectNear(transformed(m, {1, 0, 0}), {-1, 0, -10}, 1e-5f);
    expectNear(transformed(m, {0, 1, 0}), {0, 0, -9}, 1e-5f);
    EXPECT_TRUE(takeGlErrors().empty());
}

TEST_F(MeshSceneTest, RoutinesLeaveTheStacksAsTheyFoundThemFrameAfterFrame) {
    // One extra level on each stack, where the texture stack has room for it, so that a
    // routine that pops to a fixed depth instead of its own pushes shows.
    GLint maxTextureDepth = 0;
    glGetIntegerv(GL_MAX_TEXTURE_STACK_DEPTH, &maxTextureDepth);
    const bool extraTextureLevel = maxTextureDepth >= 3;
    if (extraTextureLevel) {
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const int modelViewDepth = stackDepth(GL_MODELVIEW_STACK_DEPTH);
    const int textureDepth = stackDepth(GL_TEXTURE_STACK_DEPTH);
    frameClock.timeStep = 1.6f;
    for (const Routine& routine : ROUTINES) {
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(testing::Message() << routine.name << ", frame " << frame);
            routine.draw();
            EXPECT_EQ(currentMatrixMode(), GL_MODELVIEW);
            EXPECT_EQ(stackDepth(GL_MODELVIEW_STACK_DEPTH), modelViewDepth);
            EXPECT_EQ(stackDepth(GL_TEXTURE_STACK_DEPTH), textureDepth);
            EXPECT_TRUE(takeGlErrors().empty());
        }
    }
    frameClock.timeStep = 0.0f;
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    if (extraTextureLevel) {
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
}

TEST_F(MeshSceneTest, AngleStepsPerCall) {
    struct Case {
        void (*draw)();
        const char* name;
        Angles delta; // per call with a timeStep of 1
    };
    const Case cases[] = {
        {drawEnneperTrio, "trio", {{0.2f, 0.3f, 0.5f}, 0, 0}},
        {drawEnneperTrioBlended, "blended trio", {{0.2f, -0.3f, 0.5f}, 0, 0}},
        {drawRotatingBackdrop, "backdrop", {{0, 0, 0}, 3, 0}},
        {drawKnotTrio, "knot trio", {{0, 0, 0}, 0, 0}},
        {drawTexturedKnot, "textured knot", {{0, 0, 0}, 1, 0}},
        {drawKnotQuartet, "quartet", {{0, 0, 0}, 0, 0}},
        {drawAdditiveKnots, "additive knots", {{0.1f, 0, 0}, 0, 0.1f}},
        {drawEnneperFinale, "finale", {{0.2f, 0.3f, 0.5f}, 0, 0}},
    };
    for (float step : {0.0f, 1.0f, 2.5f}) {
        frameClock.timeStep = step;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " with timeStep " << step);
            const Angles before = currentAngles();
            c.draw();
            const Angles after = currentAngles();
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(after.surface[i] - before.surface[i], c.delta.surface[i] * step, 1e-3f);
            EXPECT_NEAR(after.backdrop - before.backdrop, c.delta.backdrop * step, 1e-3f);
            EXPECT_NEAR(after.mesh - before.mesh, c.delta.mesh * step, 1e-3f);
        }
    }
    frameClock.timeStep = 0.0f;
    EXPECT_TRUE(takeGlErrors().empty());
}

TEST_F(MeshSceneTest, BackdropFirstFrameShowsThePictureOnceUpright) {
    // With backdropAngle 0 the texture matrix is the identity: textures[2] covers the screen
    // once, top row at the top. From a black screen, with the words' GL_REPLACE left over
    // and the destination alpha read as 1, each pixel is the texel's colour times its alpha.
    glClear(GL_COLOR_BUFFER_BIT);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const float savedAngle = backdropAngle;
    backdropAngle = 0.0f;
    frameClock.timeStep = 0.0f;
    drawRotatingBackdrop();
    backdropAngle = savedAngle;
    const RgbImage frame = readBackBuffer();
    const TgaImage& picture = *images[2];
    ASSERT_EQ(picture.width, 32u);
    ASSERT_EQ(picture.bytesPerPixel, 4u);
    auto expected = [&](int column, int row, int channel) {
        const std::uint8_t* texel = picture.pixels + (row * 32 + column) * 4;
        return texel[channel] * texel[3] / 255.0;
    };
    double uprightError = 0, flippedError = 0, brightest = 0;
    for (int row = 0; row < 32; ++row)
        for (int column = 0; column < 32; ++column) {
            const std::uint8_t* pixel = frame.at(20 * column + 10, 15 * row + 7);
            for (int c = 0; c < 3; ++c) {
                uprightError += std::fabs(pixel[c] - expected(column, row, c));
                flippedError += std::fabs(pixel[c] - expected(column, 31 - row, c));
                brightest = std::max(brightest, double(pixel[c]));
            }
        }
    const double samples = 32 * 32 * 3;
    EXPECT_GT(brightest, 150.0);
    EXPECT_LT(uprightError / samples, 2.0);
    EXPECT_GT(flippedError, 2 * uprightError);
    EXPECT_TRUE(takeGlErrors().empty());
}

TEST_F(MeshSceneTest, TexturedKnotClearsAndDrawsOpaque) {
    // Whatever was on screen, the frame is the same: a full clear, then the knot without
    // blending.
    const float savedBackdrop = backdropAngle, savedMesh = meshAngle;
    frameClock.timeStep = 0.0f;
    RgbImage frames[2];
    for (int i = 0; i < 2; ++i) {
        glClearColor(1.0f, i ? 0.0f : 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glEnable(GL_BLEND); // as the knot trio before it leaves it
        backdropAngle = 40.0f;
        meshAngle = 123.0f;
        drawTexturedKnot();
        frames[i] = readBackBuffer();
        EXPECT_TRUE(enabled(GL_DEPTH_TEST));
        EXPECT_FALSE(enabled(GL_BLEND));
        EXPECT_FALSE(enabled(GL_CULL_FACE));
    }
    backdropAngle = savedBackdrop;
    meshAngle = savedMesh;
    EXPECT_TRUE(frames[0].rgb == frames[1].rgb);
    EXPECT_GT(frames[0].meanBrightness(0, 0, 640, 480), 20.0);
    EXPECT_TRUE(takeGlErrors().empty());
}

TEST_F(MeshSceneTest, QuartetDrawsOverThePreviousImage) {
    // No fade of its own: what it does not cover stays as it was; the darkening comes from
    // the additive routine after it.
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    meshAngle = 30.0f;
    drawKnotQuartet();
    const RgbImage quartet = readBackBuffer();
    long untouched = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::uint8_t* p = quartet.at(x, y);
            if (p[0] == 0 && p[1] == 0 && p[2] == 255) ++untouched;
        }
    EXPECT_GT(untouched, 0);
    EXPECT_LT(untouched, 640 * 480);
    drawAdditiveKnots();
    const RgbImage both = readBackBuffer();
    // The blue that the quartet left is dimmed by the additive routine's 20 % fade.
    long dimmed = 0, blueBefore = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::uint8_t* p = quartet.at(x, y);
            if (!(p[0] == 0 && p[1] == 0 && p[2] == 255)) continue;
            ++blueBefore;
            if (both.at(x, y)[2] < 255) ++dimmed;
        }
    EXPECT_GT(dimmed, blueBefore / 2);
    EXPECT_TRUE(takeGlErrors().empty());
}
