// Figures of binary PPM pictures (P6, 8 bits) that the Windows tests read back from the show.
//
//   picture_stats FILE [X Y W H]   prints "lit=F mean=R,G,B" for the picture or the rectangle
//                                  (x, y from the top left): F is the share of pixels with a
//                                  channel above 24, the means are 0 to 255
//   picture_stats --diff A B [X Y W H]
//                                  prints "changed=F": the share of pixels of which a channel
//                                  differs by more than 24 between two pictures of one size,
//                                  over the whole picture or the rectangle
//
// Exit code 0, or 2 for a file that is not such a picture.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const int THRESHOLD = 24;

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

bool readPpm(const char* path, Picture* picture) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> picture->width >> picture->height >> maxValue;
    if (!in || magic != "P6" || maxValue != 255 || picture->width <= 0 || picture->height <= 0)
        return false;
    in.get(); // the one whitespace byte before the pixels
    picture->rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return picture->rgb.size() >= std::size_t(picture->width) * picture->height * 3;
}

bool inside(const Picture& p, int x0, int y0, int w, int h) {
    if (x0 >= 0 && y0 >= 0 && w > 0 && h > 0 && x0 + w <= p.width && y0 + h <= p.height)
        return true;
    std::fprintf(stderr, "picture_stats: the rectangle lies outside the picture\n");
    return false;
}

int stats(const Picture& p, int x0, int y0, int w, int h) {
    if (!inside(p, x0, y0, w, h)) return 2;
    long lit = 0;
    double sum[3] = {0, 0, 0};
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const unsigned char* c = &p.rgb[(std::size_t(y) * p.width + x) * 3];
            if (c[0] > THRESHOLD || c[1] > THRESHOLD || c[2] > THRESHOLD) ++lit;
            for (int k = 0; k < 3; ++k)
                sum[k] += c[k];
        }
    const double n = double(w) * h;
    std::printf("lit=%.4f mean=%.1f,%.1f,%.1f\n", lit / n, sum[0] / n, sum[1] / n, sum[2] / n);
    return 0;
}

int difference(const Picture& a, const Picture& b, int x0, int y0, int w, int h) {
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "picture_stats: the pictures differ in size\n");
        return 2;
    }
    if (!inside(a, x0, y0, w, h)) return 2;
    long changed = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const std::size_t i = (std::size_t(y) * a.width + x) * 3;
            for (int k = 0; k < 3; ++k)
                if (std::abs(int(a.rgb[i + k]) - int(b.rgb[i + k])) > THRESHOLD) {
                    ++changed;
                    break;
                }
        }
    std::printf("changed=%.4f\n", double(changed) / (double(w) * h));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 8) && std::strcmp(argv[1], "--diff") == 0) {
        Picture a, b;
        if (!readPpm(argv[2], &a) || !readPpm(argv[3], &b)) {
            std::fprintf(stderr, "picture_stats: not a binary PPM picture\n");
            return 2;
        }
        if (argc == 4) return difference(a, b, 0, 0, a.width, a.height);
        return difference(a, b, std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                          std::atoi(argv[7]));
    }
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr,
                     "usage: picture_stats FILE [X Y W H] | picture_stats --diff A B [X Y W H]\n");
        return 2;
    }
    Picture p;
    if (!readPpm(argv[1], &p)) {
        std::fprintf(stderr, "picture_stats: %s is not a binary PPM picture\n", argv[1]);
        return 2;
    }
    if (argc == 2) return stats(p, 0, 0, p.width, p.height);
    return stats(p, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
}
