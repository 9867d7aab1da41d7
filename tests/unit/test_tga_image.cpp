// Reading the embedded TGA pictures: the accepted subset, every refusal, the flip.
#include "gfx/tga_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A TGA file: header, then `rows` rows of `width` pixels, row r filled with bytes of value
// 10 * r + channel (rows as stored, bottom first), then `extra` bytes.
std::vector<std::uint8_t> tga(int width, int rows, int depth, std::uint8_t imageType = 2,
                              std::uint8_t idLength = 0, std::uint8_t colourMap = 0,
                              std::uint8_t descriptor = 0x08, int extra = 0) {
    // Header bytes not set below stay zero.
    std::vector<std::uint8_t> f(18, 0);
    f[0] = idLength;
    f[1] = colourMap;
    f[2] = imageType;
    // Sizes are stored low byte first: a width of 300 would become 0x2C, 0x01.
    f[12] = width & 0xFF;
    f[13] = width >> 8;
    f[14] = rows & 0xFF;
    f[15] = rows >> 8;
    f[16] = static_cast<std::uint8_t>(depth);
    f[17] = descriptor;
    // The division rounds down, so a depth of 15 gets one byte a pixel. At 32 bits, row 2 repeats
    // 20, 21, 22, 23, which lets a byte show both its stored row and its channel.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c)
            for (int b = 0; b < depth / 8; ++b)
                f.push_back(static_cast<std::uint8_t>(10 * r + b));
    f.insert(f.end(), extra, 0xEE);
    return f;
}

// The state expected of a new image, after each refusal and after release: zero sizes and no pixel
// pointer.
void expectEmpty(const TgaImage& image) {
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.height, 0u);
    EXPECT_EQ(image.bytesPerPixel, 0u);
    EXPECT_EQ(image.pixels, nullptr);
}

TEST(TgaImage, ConstructedEmpty) {
    TgaImage image;
    expectEmpty(image);
    EXPECT_TRUE(image.fileClosed);
    EXPECT_EQ(image.file, nullptr);
}

TEST(TgaImage, RefusesWhatItDoesNotRead) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // 18 + 4 * 3 * 4 = 66 bytes are needed, and this file has 65.
    std::vector<std::uint8_t> oneShort = tga(4, 3, 32);
    oneShort.pop_back();
    std::vector<std::uint8_t> headerOnly = tga(4, 3, 32);
    headerOnly.resize(18);
    // Arguments after the depth are image type, identification length and colour map. Those left
    // out keep the defaults that the loading tests accept.
    const Case cases[] = {
        {"run-length encoded", tga(4, 3, 32, 10)},
        {"colour-mapped type", tga(4, 3, 8, 1, 0, 1)},
        {"colour map present", tga(4, 3, 32, 2, 0, 1)},
        {"identification field", tga(4, 3, 32, 2, 5)},
        {"8 bits a pixel", tga(4, 3, 8)},
        {"15 bits a pixel", tga(4, 3, 15)},
        {"one byte short of its pixels", oneShort},
        {"header without pixels", headerOnly},
    };
    for (const Case& c : cases) {
        TgaImage image;
        EXPECT_FALSE(image.loadBytes(c.bytes.data(), c.bytes.size())) << c.name;
        expectEmpty(image);
        // The header that was read is kept.
        EXPECT_EQ(image.header[2], c.bytes[2]) << c.name;
    }
}

TEST(TgaImage, RefusesShortOrMissingResources) {
    // One byte less than a header. The image type is the accepted 2, so the type is no reason for
    // the refusal.
    const std::uint8_t seventeen[17] = {0, 0, 2};
    TgaImage image;
    EXPECT_FALSE(image.loadBytes(seventeen, sizeof seventeen));
    expectEmpty(image);
    // The same object is used again, so a second failure must also leave it empty.
    EXPECT_FALSE(image.loadResource(4242));
    expectEmpty(image);
}

TEST(TgaImage, FlipsRowsWhateverTheDescriptorSays) {
    struct Case {
        const char* name;
        int rows, depth;
        std::uint8_t descriptor;
        int extra;
    };
    // An odd row count has a middle row that must stay in place, and an even count has none. The
    // depths cover two, three and four bytes a pixel.
    const Case cases[] = {
        {"one row stays", 1, 32, 0x08, 0},
        {"three rows swap the outer two", 3, 32, 0x08, 0},
        {"four rows reverse", 4, 24, 0x00, 0},
        {"16-bit pixels flip two bytes at a time", 3, 16, 0x00, 0},
        {"a top-left origin flips too", 3, 32, 0x28, 0},
        {"bytes after the pixels are not read", 2, 32, 0x08, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> file = tga(5, c.rows, c.depth, 2, 0, 0, c.descriptor, c.extra);
        TgaImage image;
        ASSERT_TRUE(image.loadBytes(file.data(), file.size()));
        ASSERT_EQ(image.width, 5u);
        ASSERT_EQ(image.height, static_cast<std::uint32_t>(c.rows));
        ASSERT_EQ(image.bytesPerPixel, static_cast<std::uint32_t>(c.depth / 8));
        for (int r = 0; r < c.rows; ++r) {
            // With three rows, image row 0 is stored row 2, so its bytes at 32 bits must be 20,
            // 21, 22, 23.
            int stored = c.rows - 1 - r; // row 0 is the row stored last
            for (std::uint32_t i = 0; i < 5 * image.bytesPerPixel; ++i) {
                std::uint32_t b = i % image.bytesPerPixel;
                ASSERT_EQ(image.pixels[r * 5 * image.bytesPerPixel + i], 10 * stored + b)
                    << "row " << r << " byte " << i;
            }
        }
    }
}

TEST(TgaImage, ExactlyTheNeededBytesLoad) {
    std::vector<std::uint8_t> file = tga(2, 2, 24);
    // 18 + 12 = 30 bytes, with nothing to spare: the accepting side of the limit that the
    // one-byte-short case tests from below.
    ASSERT_EQ(file.size(), 18u + 2 * 2 * 3);
    TgaImage image;
    EXPECT_TRUE(image.loadBytes(file.data(), file.size()));
}

TEST(TgaImage, ReleaseEmptiesTheImage) {
    std::vector<std::uint8_t> file = tga(2, 2, 32);
    TgaImage image;
    ASSERT_TRUE(image.loadBytes(file.data(), file.size()));
    image.release();
    expectEmpty(image);
    // The image came from memory, so closing without an open file must leave the flag set.
    image.closeFile();
    EXPECT_TRUE(image.fileClosed);
}

TEST(TgaImage, TheEmbeddedPicturesLoad) {
    for (std::uint16_t id : {114, 115, 116}) {
        SCOPED_TRACE(id);
        TgaImage image;
        ASSERT_TRUE(image.loadResource(id));
        EXPECT_EQ(image.width, 32u);
        EXPECT_EQ(image.height, 32u);
        EXPECT_EQ(image.bytesPerPixel, 4u);
        EXPECT_EQ(image.header[17], 0x08);
        // The shared alpha fall-off, now top row first: 243 at row 17, column 17 (from 1).
        auto alpha = [&](int row, int column) { return image.pixels[(row * 32 + column) * 4 + 3]; };
        // Row 16, column 16 reads byte (16 * 32 + 16) * 4 + 3 = 2115. The next checks pair points
        // 6 and then 14 pixels away, one along the row and one along the column, so the fall-off
        // must match in both directions. The corners must be fully transparent.
        EXPECT_EQ(alpha(16, 16), 243);
        EXPECT_NEAR(alpha(16, 22), 49, 3);
        EXPECT_NEAR(alpha(10, 16), 49, 3);
        EXPECT_NEAR(alpha(16, 30), 10, 2);
        EXPECT_NEAR(alpha(2, 16), 10, 2);
        EXPECT_EQ(alpha(0, 0), 0);
        EXPECT_EQ(alpha(0, 31), 0);
        EXPECT_EQ(alpha(31, 0), 0);
        EXPECT_EQ(alpha(31, 31), 0);
    }
}

TEST(TgaImage, TheGlowTintsLeanAsDescribed) {
    // Stored blue, green, red: in 114 blue and green outweigh red; in 116 red outweighs both.
    TgaImage cyan, red;
    // These must stop the test on failure, since the pointers below index into the loaded pixels.
    ASSERT_TRUE(cyan.loadResource(114));
    ASSERT_TRUE(red.loadResource(116));
    // Eight pixels right of the centre, where the tint shows.
    const std::uint8_t* c = &cyan.pixels[(16 * 32 + 24) * 4];
    const std::uint8_t* r = &red.pixels[(16 * 32 + 24) * 4];
    EXPECT_GT(c[0], c[2]);
    EXPECT_GT(c[1], c[2]);
    EXPECT_GT(r[2], r[0]);
    EXPECT_GT(r[2], r[1]);
    // At the centre all three colours are near full, so the tint could not be judged there.
    const std::uint8_t* centre = &cyan.pixels[(16 * 32 + 16) * 4];
    EXPECT_GE(centre[0], 240);
    EXPECT_GE(centre[1], 240);
    EXPECT_GE(centre[2], 240);
}

} // namespace
