#include "platform/swap_report.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

#ifdef _WIN32
// The performance counter, which steady_clock reads on Windows; under Wine it is the host's
// CLOCK_MONOTONIC_RAW.
const char* const CLOCK_NAME = "monotonic_raw";
#else
const char* const CLOCK_NAME = "monotonic"; // steady_clock is CLOCK_MONOTONIC
#endif

struct Report {
    bool looked = false;
    std::FILE* file = nullptr;
};

Report report;

std::FILE* reportFile() {
    if (report.looked) return report.file;
    report.looked = true;
    const char* path = std::getenv("INVITE_SWAP_REPORT");
    if (!path || !*path) return nullptr;
    report.file = std::fopen(path, "w");
    if (report.file) std::fprintf(report.file, "clock %s\n", CLOCK_NAME);
    return report.file;
}

} // namespace

void reportSwap(float timelineSeconds) {
    std::FILE* file = reportFile();
    if (!file) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    // Every line at once, so that a reader of a pipe, or of a show that is killed, has them all.
    std::fprintf(file, "%.3f %lld\n", double(timelineSeconds) * 1000.0, ns);
    std::fflush(file);
}

} // namespace platform
