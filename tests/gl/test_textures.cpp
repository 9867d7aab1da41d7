// Textures: the formats handed to OpenGL, their own pixel copy, bind's sampling parameters,
// and the screen-filling quad with the state it leaves.
#include "tests/gl/support/gl_fixture.h"

#include "gfx/texture.h"
#include "gfx/tga_image.h"
#include "scenes/show_assets.h"

#include <GL/gl.h>
#include <cstring>
#include <vector>

namespace {

// Builds Texture objects from known bytes, then asks OpenGL, or the rendered back buffer, what
// became of them. The two query helpers read whatever is bound to GL_TEXTURE_2D, so the checks
// depend on the constructor or bind leaving the texture bound. The quad test first sets state that
// would spoil the picture, draws, checks what the draw changed or kept, and finally undoes its own
// matrix and texture environment changes.
class TextureTest : public GlTest {};

// A failed query leaves the variable untouched, so -1 comes back and matches no expected width.
GLint levelParameter(GLenum name) {
    GLint value = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    return value;
}

GLint boundTexture() {
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
}

TEST_F(TextureTest, FormatsByBytesPerPixel) {
    struct Case {
        int bytesPerPixel;
        GLint width;    // of level 0; 0 when no image was specified
        bool alphaBits; // four components carry alpha, three do not
    };
    // Counts other than 3 and 4 must leave level 0 without an image, yet the texture name is still
    // bound and no GL error is raised.
    const Case cases[] = {{4, 32, true}, {3, 32, false}, {2, 0, false}, {0, 0, false}};
    // Sized for the largest case, 4096 bytes; three bytes per pixel need only 3072 of them.
    std::vector<std::uint8_t> pixels(32 * 32 * 4, 0x80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytesPerPixel);
        Texture texture(32, 32, c.bytesPerPixel, pixels.data());
        EXPECT_EQ(boundTexture(), static_cast<GLint>(texture.textureName)) << "left bound";
        EXPECT_EQ(levelParameter(GL_TEXTURE_WIDTH), c.width);
        EXPECT_EQ(levelParameter(GL_TEXTURE_ALPHA_SIZE) > 0, c.alphaBits);
        if (c.width > 0) {
            // Asked for as a count of components, which the driver reports back as given.
            EXPECT_EQ(levelParameter(GL_TEXTURE_INTERNAL_FORMAT), c.bytesPerPixel);
        }
        EXPECT_TRUE(takeGlErrors().empty());
    }
}

TEST_F(TextureTest, KeepsItsOwnCopyOfThePixels) {
    std::vector<std::uint8_t> source(4 * 4 * 4);
    // The 64 bytes run from 0 to 63 without repeats, so a shifted or partial copy cannot compare
    // equal.
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> original = source;
    Texture texture(4, 4, 4, source.data());
    // 0xFF does not occur in the ramp, so a texture that merely kept the caller's pointer would no
    // longer match the original.
    std::memset(source.data(), 0xFF, source.size());
    source.clear();
    source.shrink_to_fit();
    // Stops the test here on null, because memcmp below reads through the pointer.
    ASSERT_NE(texture.pixels, nullptr);
    EXPECT_EQ(std::memcmp(texture.pixels, original.data(), original.size()), 0);
    texture.release();
    EXPECT_EQ(texture.pixels, nullptr);
    EXPECT_EQ(texture.width, 0);
    EXPECT_EQ(texture.bytesPerPixel, 0);
}

TEST_F(TextureTest, BindRestoresLinearFilteringAndRepeat) {
    std::vector<std::uint8_t> pixels(8 * 8 * 4, 0);
    Texture texture(8, 8, 4, pixels.data());
    glBindTexture(GL_TEXTURE_2D, texture.textureName);
    // Filter and wrap modes belong to the texture object and outlast unbinding, so each is set to
    // something other than what bind should establish.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // With nothing bound, bind has to select the texture itself before its parameters can be read
    // back.
    glBindTexture(GL_TEXTURE_2D, 0);
    texture.bind();
    EXPECT_EQ(boundTexture(), static_cast<GLint>(texture.textureName));
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_REPEAT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_REPEAT);
}

TEST_F(TextureTest, DrawFullScreenCoversTheViewportTopRowUp) {
    // 2 x 2 picture, top row first: red, green / blue, white (bytes as OpenGL reads them).
    const std::uint8_t pixels[] = {255, 0, 0,   255, 0,   255, 0,   255,
                                   0,   0, 255, 255, 255, 255, 255, 255};
    Texture texture(2, 2, 4, pixels);
    // Without blending, and with the texel replacing the primary colour, the frame shows the
    // picture's own bytes.
    glDisable(GL_BLEND);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    // Multiplied onto the existing projection rather than replacing it, so the opposite
    // translation at the end takes it back.
    glTranslatef(0.3f, 0.2f, 0.0f); // whatever the matrices hold, the quad fills the screen
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(30.0f, 0, 0, 1);
    // Switched on beforehand so that finding them off afterwards shows the draw call did it.
    glEnable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);

    GLfloat modelview[16], projection[16], afterModelview[16], afterProjection[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    int modelviewDepth = stackDepth(GL_MODELVIEW_STACK_DEPTH);
    int projectionDepth = stackDepth(GL_PROJECTION_STACK_DEPTH);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    texture.drawFullScreen();
    RgbImage frame = readBackBuffer();

    glGetFloatv(GL_MODELVIEW_MATRIX, afterModelview);
    glGetFloatv(GL_PROJECTION_MATRIX, afterProjection);
    // A bytewise comparison demands the exact matrices back; undoing a transform by its inverse
    // could leave rounding differences.
    EXPECT_EQ(std::memcmp(modelview, afterModelview, sizeof modelview), 0);
    EXPECT_EQ(std::memcmp(projection, afterProjection, sizeof projection), 0);
    EXPECT_EQ(stackDepth(GL_MODELVIEW_STACK_DEPTH), modelviewDepth);
    EXPECT_EQ(stackDepth(GL_PROJECTION_STACK_DEPTH), projectionDepth);
    EXPECT_EQ(currentMatrixMode(), GL_MODELVIEW);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);
    EXPECT_TRUE(takeGlErrors().empty());

    // Quadrant centres show their texels; the corners are covered too.
    auto near = [](const std::uint8_t* p, int r, int g, int b) {
        return std::abs(p[0] - r) < 8 && std::abs(p[1] - g) < 8 && std::abs(p[2] - b) < 8;
    };
    // Each texel centre lies a quarter of the way in from the edges: 640 / 4 = 160 and 480 / 4 =
    // 120. There linear filtering takes almost nothing from the neighbours, well within the
    // tolerance of 8.
    EXPECT_TRUE(near(frame.at(160, 120), 255, 0, 0)) << "top left";
    EXPECT_TRUE(near(frame.at(480, 120), 0, 255, 0)) << "top right";
    EXPECT_TRUE(near(frame.at(160, 360), 0, 0, 255)) << "bottom left";
    EXPECT_TRUE(near(frame.at(480, 360), 255, 255, 255)) << "bottom right";
    // The corners are covered (filtering with repeat wrapping mixes the edges there).
    EXPECT_GT(frame.at(0, 0)[0], 100);
    // At a corner, repeat wrapping blends all four texels about equally. Green comes from the
    // green and white ones: (255 + 255) / 4 is about 127, hence a bound of 100.
    EXPECT_GT(frame.at(639, 479)[1], 100);

    // The draw left the modelview matrix selected, so the projection must be chosen before its
    // translation is undone.
    glMatrixMode(GL_PROJECTION);
    glTranslatef(-0.3f, -0.2f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

TEST_F(TextureTest, ThePicturesReachOpenGLInStoredByteOrder) {
    // Blue-green-red-alpha bytes go in as RGBA: 116's red tint shows blue-violet.
    TgaImage image;
    ASSERT_TRUE(image.loadResource(116));
    Texture texture(32, 32, 4, image.pixels);
    std::vector<std::uint8_t> read(32 * 32 * 4);
    // Reads from the bound texture, which is the one just constructed.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(std::memcmp(read.data(), image.pixels, read.size()), 0);
    // Row 16, column 24: (512 + 24) * 4 = byte 2144. OpenGL takes byte 0 as red and byte 2 as
    // blue, although the picture stores them the other way round.
    const std::uint8_t* tint = &read[(16 * 32 + 24) * 4];
    EXPECT_GT(tint[2], tint[0]) << "blue above red on screen";
}

} // namespace
