// Makes the application icon from the show's own pictures, as the program embeds them: the
// spots picture as the ground of a rounded square, with the red and the cyan glow over it as
// two lights, added as the show adds its glows. Written as RGBA PNG files at the sizes that
// desktops look for in the hicolor theme:
//
// Usage: make_icon DIR   (writes DIR/16.png, DIR/24.png, ... DIR/256.png)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <png.h>
#include <string>
#include <vector>

#include "gfx/tga_image.h"
#include "platform/process.h"
#include "resources/resource_ids.h"
#include "tools/common/arguments.h"
#include "tools/common/output_file.h"

namespace {

const char* const USAGE = "usage: make_icon DIR   (writes the application icon from the show's "
                          "pictures as DIR/16.png, 24, 32, 48, 64, 128 and 256)\n";

const int SIZES[] = {16, 24, 32, 48, 64, 128, 256};
const int SUPERSAMPLE = 4; // samples a pixel along each axis, for the rounded corners' edges

struct Rgb {
    double red = 0, green = 0, blue = 0;
};

// A picture sampled between its pixels, u and v from 0 to 1 across it (v downwards), colour
// weighted by the picture's alpha as the show blends it; zero outside.
Rgb sample(const TgaImage& image, double u, double v) {
    Rgb c;
    if (u < 0 || u > 1 || v < 0 || v > 1) return c;
    const double x = u * image.width - 0.5, y = v * image.height - 0.5;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const int px = std::clamp(x0 + i, 0, int(image.width) - 1);
            const int py = std::clamp(y0 + j, 0, int(image.height) - 1);
            const std::uint8_t* p =
                image.pixels + (std::size_t(py) * image.width + px) * image.bytesPerPixel;
            const double alpha = image.bytesPerPixel == 4 ? p[3] / 255.0 : 1.0;
            const double w = (i ? fx : 1 - fx) * (j ? fy : 1 - fy) * alpha / 255.0;
            c.blue += p[0] * w; // stored blue, green, red
            c.green += p[1] * w;
            c.red += p[2] * w;
        }
    return c;
}

// Whether (u, v) lies inside the rounded square that holds the icon.
bool insideSquare(double u, double v) {
    const double margin = 0.03, radius = 0.2;
    const double lo = margin + radius, hi = 1 - margin - radius;
    const double dx = u < lo ? lo - u : (u > hi ? u - hi : 0);
    const double dy = v < lo ? lo - v : (v > hi ? v - hi : 0);
    if (u < margin || u > 1 - margin || v < margin || v > 1 - margin) return false;
    return dx * dx + dy * dy <= radius * radius;
}

struct Pictures {
    TgaImage glowCyan, spots, glowRed;
};

// The icon's colour at (u, v): a dark ground, the spots picture stretched over it, and the two
// glows as lights, one above left, one below right.
Rgb colourAt(const Pictures& p, double u, double v) {
    Rgb c{0.03, 0.02, 0.08};
    auto add = [&](const Rgb& s, double strength) {
        c.red += s.red * strength;
        c.green += s.green * strength;
        c.blue += s.blue * strength;
    };
    add(sample(p.spots, u, v), 1.8);
    const double glow = 1.05; // the glows' width, as a share of the icon
    add(sample(p.glowRed, (u - 0.34) / glow + 0.5, (v - 0.36) / glow + 0.5), 1.7);
    add(sample(p.glowCyan, (u - 0.66) / glow + 0.5, (v - 0.64) / glow + 0.5), 1.7);
    return c;
}

std::uint8_t toByte(double v) {
    return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// The icon at `size` pixels square, RGBA, rows top first.
std::vector<std::uint8_t> drawIcon(const Pictures& p, int size) {
    std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4);
    const int n = SUPERSAMPLE;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Rgb sum;
            int covered = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const double u = (x + (i + 0.5) / n) / size, v = (y + (j + 0.5) / n) / size;
                    if (!insideSquare(u, v)) continue;
                    const Rgb c = colourAt(p, u, v);
                    sum.red += std::min(c.red, 1.0);
                    sum.green += std::min(c.green, 1.0);
                    sum.blue += std::min(c.blue, 1.0);
                    ++covered;
                }
            std::uint8_t* out = &rgba[(std::size_t(y) * size + x) * 4];
            if (covered > 0) {
                out[0] = toByte(sum.red / covered);
                out[1] = toByte(sum.green / covered);
                out[2] = toByte(sum.blue / covered);
            }
            out[3] = toByte(double(covered) / (n * n));
        }
    return rgba;
}

// Writes an RGBA PNG; "" on success, else the reason.
std::string writeIcon(const std::string& path, const std::vector<std::uint8_t>& rgba, int size) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(size);
    image.height = png_uint_32(size);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t bytes = 0;
    if (!png_image_write_get_memory_size(image, bytes, 0, rgba.data(), 0, nullptr))
        return "cannot write " + path + ": " + image.message;
    std::vector<std::uint8_t> png(bytes);
    if (!png_image_write_to_memory(&image, png.data(), &bytes, 0, rgba.data(), 0, nullptr))
        return "cannot write " + path + ": " + image.message;
    tools::OutputFile out;
    if (!out.open(path) || !out.write(png.data(), bytes) || !out.commit()) {
        out.discard();
        return out.error();
    }
    return "";
}

} // namespace

int main(int argc, char** argv) {
    platform::ensureStandardStreams();
    platform::installStopSignals();
    platform::setProgramName("make_icon");
    tools::endOnStopSignal();
    std::string dir;
    const int ended = tools::takeOneName(argc, argv, USAGE, "DIR", "folder", &dir);
    if (ended >= 0) return ended;

    Pictures pictures;
    if (!pictures.glowCyan.loadResource(GLOW_CYAN_RESOURCE_ID) ||
        !pictures.spots.loadResource(SPOTS_RESOURCE_ID) ||
        !pictures.glowRed.loadResource(GLOW_RED_RESOURCE_ID)) {
        std::fprintf(stderr, "make_icon: the show's pictures could not be read\n");
        return 1;
    }
    for (int size : SIZES) {
        const std::string why =
            writeIcon(dir + "/" + std::to_string(size) + ".png", drawIcon(pictures, size), size);
        if (!why.empty()) {
            std::fprintf(stderr, "make_icon: %s\n", why.c_str());
            return 1;
        }
    }
    return 0;
}
