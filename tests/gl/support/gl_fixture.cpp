#include "tests/gl/support/gl_fixture.h"

#include "app/gl_state.h"
#include "app/gl_window.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <png.h>

double RgbImage::meanBrightness(int x0, int y0, int x1, int y1) const {
    double sum = 0;
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = at(x, y);
            sum += (p[0] + p[1] + p[2]) / 3.0;
            ++n;
        }
    return n ? sum / n : 0.0;
}

void GlTest::SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    if (!mainWindow) {
        mainWindow = new GlWindow("Tremavolk Invite test", 0, 0, 640, 480, 32, false);
        if (!mainWindow->created()) {
            delete mainWindow;
            mainWindow = nullptr;
            return;
        }
        initGlState();
    }
}

void GlTest::TearDownTestSuite() {}

void GlTest::SetUp() {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_NE(mainWindow, nullptr) << "the window could not be created";
    mainWindow->makeCurrent();
    takeGlErrors();
}

RgbImage readBackBuffer() {
    RgbImage image;
    image.width = 640;
    image.height = 480;
    std::vector<std::uint8_t> raw(640 * 480 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 640, 480, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
    image.rgb.resize(raw.size());
    for (int y = 0; y < 480; ++y)
        std::copy(raw.begin() + (479 - y) * 640 * 3, raw.begin() + (480 - y) * 640 * 3,
                  image.rgb.begin() + y * 640 * 3);
    return image;
}

bool writePng(const std::string& path, const RgbImage& image) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&image.rgb[std::size_t(y) * image.width * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

bool readPng(const std::string& path, RgbImage* image) {
    png_image img = {};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    image->width = static_cast<int>(img.width);
    image->height = static_cast<int>(img.height);
    image->rgb.assign(PNG_IMAGE_SIZE(img), 0);
    bool ok = png_image_finish_read(&img, nullptr, image->rgb.data(), 0, nullptr) != 0;
    png_image_free(&img);
    return ok;
}

int stackDepth(unsigned which) {
    GLint depth = 0;
    glGetIntegerv(which, &depth);
    return depth;
}

int currentMatrixMode() {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    return mode;
}

std::vector<unsigned> takeGlErrors() {
    std::vector<unsigned> errors;
    for (GLenum e = glGetError(); e != GL_NO_ERROR && errors.size() < 16; e = glGetError())
        errors.push_back(e);
    return errors;
}
