// Composes the show's module and writes it as an XM file.
//
// Usage: make_module OUT.xm   (written complete or not at all; - is standard output)
//
// Everything in the file is made here: the instruments are synthesised (instruments.cpp), the
// tune is written row by row (composition.cpp) and the writer packs it (xm_writer.cpp). The
// output is the same, byte for byte, on every machine; resources/module.xm is this output.
#include <cstdio>
#include <string>
#include <vector>

#include "composition.h"
#include "platform/process.h"
#include "tools/common/arguments.h"
#include "tools/common/output_file.h"
#include "xm_writer.h"

namespace {

constexpr size_t SIZE_LIMIT = 64 * 1024;

const char* const USAGE = "usage: make_module OUT.xm   (- for standard output)\n";

} // namespace

int main(int argc, char** argv) {
    platform::ensureStandardStreams();
    platform::installStopSignals();
    platform::setProgramName("make_module");
    tools::endOnStopSignal();
    std::string path;
    const int ended = tools::takeOneName(argc, argv, USAGE, "OUT.xm", "file", &path);
    if (ended >= 0) return ended;
    const xm::Module module = composeShow();
    const std::vector<uint8_t> bytes = xm::encode(module);
    if (bytes.size() > SIZE_LIMIT) {
        std::fprintf(stderr, "make_module: the module has %zu bytes, more than %zu\n", bytes.size(),
                     SIZE_LIMIT);
        return 1;
    }
    tools::OutputFile out;
    if (!out.open(path) || !out.write(bytes.data(), bytes.size()) || !out.commit()) {
        std::fprintf(stderr, "make_module: %s\n", out.error().c_str());
        return 1;
    }
    size_t sampleBytes = 0;
    for (const xm::Instrument& ins : module.instruments)
        for (const xm::Sample& s : ins.samples)
            sampleBytes += s.data.size() * (s.sixteenBit ? 2 : 1);
    // The summary goes to standard error when the module itself goes to standard output.
    std::fprintf(tools::isStandardOutput(path) ? stderr : stdout,
                 "%s: %zu bytes, %zu orders, %zu patterns, %zu instruments, %zu bytes of samples\n",
                 path.c_str(), bytes.size(), module.orders.size(), module.patterns.size(),
                 module.instruments.size(), sampleBytes);
    return 0;
}
