/*
 * Turns the bytes of a TGA file into a block of pixels with the top row first. loadResource finds
 * the embedded bytes and passes them to loadBytes, which makes every check before it releases the
 * previous picture, then copies the new pixels and flips them in place. A refused load therefore
 * keeps the old pixels and dimensions, though `header` may already hold the new bytes.
 */
#include "gfx/tga_image.h"

#include "platform/resources.h"

#include <cstring>

namespace {

const std::size_t HEADER_SIZE = 18;

} // namespace

TgaImage::~TgaImage() {
    release();
    closeFile();
}

bool TgaImage::loadResource(std::uint16_t id) {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    if (!platform::findResource(id, &bytes, &size)) return false;
    return loadBytes(bytes, size);
}

bool TgaImage::loadBytes(const std::uint8_t* bytes, std::size_t size) {
    if (!bytes || size < HEADER_SIZE) return false;
    std::memcpy(header, bytes, HEADER_SIZE);
    std::uint8_t idLength = header[0];
    std::uint8_t colourMapType = header[1];
    std::uint8_t imageType = header[2];
    if (colourMapType != 0 || imageType != 2 || idLength != 0) return false;
    std::uint8_t depth = header[16];
    if (depth != 16 && depth != 24 && depth != 32) return false;
    // Low byte first: bytes 64 and 1 give 64 + 256 = 320.
    std::uint32_t newWidth = header[12] | (header[13] << 8);
    std::uint32_t newHeight = header[14] | (header[15] << 8);
    std::uint32_t newBytesPerPixel = depth / 8u;
    std::size_t pixelBytes = std::size_t(newWidth) * newHeight * newBytesPerPixel;
    // Bytes beyond the pixels are accepted and ignored.
    if (size < HEADER_SIZE + pixelBytes) return false;
    release();
    width = newWidth;
    height = newHeight;
    bytesPerPixel = newBytesPerPixel;
    pixels = new std::uint8_t[pixelBytes > 0 ? pixelBytes : 1];
    std::memcpy(pixels, bytes + HEADER_SIZE, pixelBytes);
    flipVertical();
    return true;
}

void TgaImage::release() {
    delete[] pixels;
    // Null makes a second call harmless, as when the destructor follows an explicit release.
    pixels = nullptr;
    width = 0;
    height = 0;
    bytesPerPixel = 0;
}

void TgaImage::closeFile() {
    if (file) std::fclose(file);
    file = nullptr;
    fileClosed = true;
}

void TgaImage::flipVertical() {
    std::size_t rowBytes = std::size_t(width) * bytesPerPixel;
    // Stops halfway, or the swaps would undo themselves: of 5 rows, 0 and 4 then 1 and 3 change
    // places, and row 2 stays.
    for (std::uint32_t i = 0; i < height / 2; ++i) {
        std::uint8_t* top = pixels + i * rowBytes;
        std::uint8_t* bottom = pixels + (height - 1 - i) * rowBytes;
        for (std::uint32_t j = 0; j < width; ++j) {
            std::uint8_t a[4], b[4];
            std::memcpy(a, top + j * bytesPerPixel, bytesPerPixel);
            std::memcpy(b, bottom + j * bytesPerPixel, bytesPerPixel);
            std::memcpy(top + j * bytesPerPixel, b, bytesPerPixel);
            std::memcpy(bottom + j * bytesPerPixel, a, bytesPerPixel);
        }
    }
}
