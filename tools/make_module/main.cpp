// Composes the show's module and writes it as an XM file.
//
// Usage: make_module OUT.xm
//
// Everything in the file is made here: the instruments are synthesised (instruments.cpp), the
// tune is written row by row (composition.cpp) and the writer packs it (xm_writer.cpp). The
// output is the same, byte for byte, on every machine; resources/module.xm is this output.
#include <cstdio>
#include <vector>

#include "composition.h"
#include "xm_writer.h"

namespace {

constexpr size_t SIZE_LIMIT = 64 * 1024;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_module OUT.xm\n");
        return 2;
    }
    const xm::Module module = composeShow();
    const std::vector<uint8_t> bytes = xm::encode(module);
    if (bytes.size() > SIZE_LIMIT) {
        std::fprintf(stderr, "make_module: the module has %zu bytes, more than %zu\n", bytes.size(),
                     SIZE_LIMIT);
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "make_module: cannot write %s\n", argv[1]);
        return 1;
    }
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), out);
    const bool closed = std::fclose(out) == 0;
    if (written != bytes.size() || !closed) {
        std::fprintf(stderr, "make_module: cannot write %s\n", argv[1]);
        return 1;
    }
    size_t sampleBytes = 0;
    for (const xm::Instrument& ins : module.instruments)
        for (const xm::Sample& s : ins.samples)
            sampleBytes += s.data.size() * (s.sixteenBit ? 2 : 1);
    std::printf("%s: %zu bytes, %zu orders, %zu patterns, %zu instruments, %zu bytes of samples\n",
                argv[1], bytes.size(), module.orders.size(), module.patterns.size(),
                module.instruments.size(), sampleBytes);
    return 0;
}
