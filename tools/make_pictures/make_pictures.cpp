// Makes the show's three 32 x 32 pictures as uncompressed 32-bit TGA files:
//   glow_cyan.tga  (114) a circular glow, near-white centre fading out through a dim tint in
//                        which blue and green outweigh red
//   spots.tga      (115) five soft spots (olive, pink, blue, white, green) on a dark ground
//   glow_red.tga   (116) the same glow with a tint in which red outweighs green and blue
// All three share one alpha channel, a radial fall-off from 243 at the centre (row 17,
// column 17, counting from 1 at the top left) to 0 in the corners. Pixels are stored bottom
// row first, as blue, green, red, alpha; the header declares 8 alpha bits and a bottom-left
// origin, and each file ends with the TGA 2.0 footer.
//
// Usage: make_pictures DIR   (writes the three files into DIR)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tools/common/arguments.h"
#include "tools/common/output_file.h"

namespace {

const int SIZE = 32;
const double CENTRE = 16.0; // 0-based index of the 17th row and column

struct Colour {
    double blue, green, red; // named as the file stores them
};

// The shared fall-off: 243 at the centre, about 49 six pixels out, about 10 fourteen out,
// reaching 0 at 21.2 pixels, so the corners are clear.
double fallOff(double d) {
    const double r0 = 2.65, power = 1.35, zeroAt = 21.2;
    auto g = [&](double x) { return 1.0 / (1.0 + std::pow(x / r0, power)); };
    double floorValue = g(zeroAt);
    double a = 243.0 * (g(d) - floorValue) / (1.0 - floorValue);
    return a > 0.0 ? a : 0.0;
}

double smoothStep(double edge0, double edge1, double x) {
    double t = (x - edge0) / (edge1 - edge0);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return t * t * (3 - 2 * t);
}

std::uint8_t toByte(double v) {
    long n = std::lround(v);
    return static_cast<std::uint8_t>(n < 0 ? 0 : (n > 255 ? 255 : n));
}

// A glow: near-white in the middle, through the tint, dimming towards the edge.
Colour glowAt(double d, Colour tint) {
    double towardsTint = smoothStep(0.0, 7.0, d);
    double dim = 1.0 - 0.75 * smoothStep(3.0, 18.0, d);
    auto mix = [&](double white, double t) {
        return (white * (1.0 - towardsTint) + t * towardsTint) * dim;
    };
    return {mix(250.0, tint.blue), mix(250.0, tint.green), mix(250.0, tint.red)};
}

struct Spot {
    double row, column, radius;
    Colour tint;
};

Colour spotsAt(double row, double column) {
    static const Spot spots[] = {
        {8.0, 8.0, 5.5, {20.0, 128.0, 128.0}},   // olive
        {7.0, 24.0, 5.0, {200.0, 150.0, 255.0}}, // pink
        {16.0, 16.0, 6.0, {255.0, 90.0, 40.0}},  // blue
        {24.0, 7.5, 5.0, {255.0, 255.0, 255.0}}, // white
        {24.5, 24.0, 5.5, {60.0, 220.0, 50.0}},  // green
    };
    Colour c = {14.0, 10.0, 10.0}; // the dark ground
    for (const Spot& s : spots) {
        double d = std::hypot(row - s.row, column - s.column);
        double w = std::exp(-(d * d) / (s.radius * s.radius * 0.6));
        c.blue += s.tint.blue * w;
        c.green += s.tint.green * w;
        c.red += s.tint.red * w;
    }
    return c;
}

std::vector<std::uint8_t> makeTga(Colour (*pixelAt)(double row, double column, const void*),
                                  const void* user) {
    std::vector<std::uint8_t> file(18, 0);
    file[2] = 2; // uncompressed true-colour
    file[12] = SIZE;
    file[14] = SIZE;
    file[16] = 32;   // bits per pixel
    file[17] = 0x08; // 8 alpha bits, bottom-left origin
    for (int stored = 0; stored < SIZE; ++stored) {
        int row = SIZE - 1 - stored; // rows are stored bottom first
        for (int column = 0; column < SIZE; ++column) {
            Colour c = pixelAt(row, column, user);
            double d = std::hypot(row - CENTRE, column - CENTRE);
            file.push_back(toByte(c.blue));
            file.push_back(toByte(c.green));
            file.push_back(toByte(c.red));
            file.push_back(toByte(fallOff(d)));
        }
    }
    // TGA 2.0 footer: no extension area, no developer directory, then the signature.
    for (int i = 0; i < 8; ++i)
        file.push_back(0);
    const char signature[] = "TRUEVISION-XFILE.";
    for (const char* p = signature; *p; ++p)
        file.push_back(static_cast<std::uint8_t>(*p));
    file.push_back(0);
    return file;
}

Colour glowPixel(double row, double column, const void* user) {
    return glowAt(std::hypot(row - CENTRE, column - CENTRE), *static_cast<const Colour*>(user));
}

Colour spotsPixel(double row, double column, const void*) {
    return spotsAt(row, column);
}

// Writes one picture; "" on success, else "cannot write PATH: REASON".
std::string writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    tools::OutputFile out;
    if (!out.open(path) || !out.write(bytes.data(), bytes.size()) || !out.commit())
        return out.error();
    return "";
}

const char* const USAGE = "usage: make_pictures DIR   (writes glow_cyan.tga, spots.tga and "
                          "glow_red.tga into DIR)\n";

} // namespace

int main(int argc, char** argv) {
    platform::ensureStandardStreams();
    platform::installStopSignals();
    platform::setProgramName("make_pictures");
    tools::endOnStopSignal();
    std::string dir;
    const int ended = tools::takeOneName(argc, argv, USAGE, "DIR", "folder", &dir);
    if (ended >= 0) return ended;
    const Colour cyanTint = {150.0, 175.0, 45.0}; // blue and green outweigh red
    const Colour redTint = {70.0, 45.0, 205.0};   // red outweighs green and blue
    std::string why = writeFile(dir + "/glow_cyan.tga", makeTga(glowPixel, &cyanTint));
    if (why.empty()) why = writeFile(dir + "/spots.tga", makeTga(spotsPixel, nullptr));
    if (why.empty()) why = writeFile(dir + "/glow_red.tga", makeTga(glowPixel, &redTint));
    if (!why.empty()) {
        std::fprintf(stderr, "make_pictures: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
