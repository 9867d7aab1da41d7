/*
 * Turns an RGB pixel buffer into a PNG file and back, and averages the brightness of a rectangle.
 * On writing, libpng's bytes pass through writeBytes into an OutputFile, which puts the file in
 * place at commit. A libpng error or a failed write jumps back into writePng, which drops the
 * partial file.
 */
#include "tools/capture/png_file.h"

#include <cstdio>
#include <png.h>

#include "tools/common/output_file.h"

// An empty rectangle gives 0 instead of dividing by zero. Nothing is clipped, so the rectangle
// must lie inside the image. A pixel of 30, 60, 90 counts as 60.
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

namespace {

// libpng's errors end in a jump back into writePng; its warnings are not for the user.
struct PngWriter {
    tools::OutputFile* out;
    std::string libraryError;
};

void writeBytes(png_structp png, png_bytep data, png_size_t size) {
    PngWriter* w = static_cast<PngWriter*>(png_get_io_ptr(png));
    // png_error does not return: it goes through onError to the setjmp in writePng.
    if (!w->out->write(data, size)) png_error(png, "write failed");
}

void flushNothing(png_structp) {}

void onError(png_structp png, png_const_charp message) {
    PngWriter* w = static_cast<PngWriter*>(png_get_error_ptr(png));
    if (w->libraryError.empty()) w->libraryError = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

} // namespace

bool writePng(const std::string& path, const RgbImage& image, bool fast, std::string* why) {
    tools::OutputFile out;
    if (!out.open(path)) {
        if (why) *why = out.error();
        return false;
    }
    PngWriter writer{&out, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // setjmp gives 0 at first; a later libpng error lands here again with 1, so failed creation
    // and failed writing share this clean-up.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (why)
            *why = !out.error().empty()
                       ? out.error()
                       : "cannot write " + path + ": " +
                             (writer.libraryError.empty() ? "out of memory" : writer.libraryError);
        out.discard();
        return false;
    }
    png_set_write_fn(png, &writer, writeBytes, flushNothing);
    if (fast) png_set_compression_level(png, 1);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&image.rgb[std::size_t(y) * image.width * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Gathered bytes are still to be flushed and the temporary renamed, so this can fail after
    // libpng has succeeded.
    if (!out.commit()) {
        if (why) *why = out.error();
        return false;
    }
    return true;
}

bool readPng(const std::string& path, RgbImage* image) {
    png_image img = {};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    image->width = static_cast<int>(img.width);
    image->height = static_cast<int>(img.height);
    // The size follows from the format set above. The zeros make black the ground onto which
    // libpng blends a transparent PNG, as no background is given below.
    image->rgb.assign(PNG_IMAGE_SIZE(img), 0);
    bool ok = png_image_finish_read(&img, nullptr, image->rgb.data(), 0, nullptr) != 0;
    png_image_free(&img);
    return ok;
}
