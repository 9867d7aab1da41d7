#include "app/shader_warm_up.h"

#include "app/show.h"
#include "app/timeline.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/timer.h"
#include "platform/window.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

// The copy's own clock: each pass is drawn at the show time it is given.
double simulatedMs = 0.0;
std::uint32_t simulatedTimer() {
    return static_cast<std::uint32_t>(std::floor(simulatedMs));
}

void drawAt(double seconds) {
    simulatedMs = seconds * 1000.0;
    runPass();
}

// A note beside the driver's shader cache that the copy has filled it: the driver, its version
// and this program's file, which the cache's contents are good for.
struct Stamp {
    std::string folder; // the cache's folder; empty where it cannot be named (no note)
    std::string path;   // the note's file in it
    std::string text;   // what the note says for this driver and this program
    bool programKnown;  // the program's file could be told: a note can match
};

Stamp stampForThisCopy() {
    Stamp stamp;
    stamp.folder = platform::shaderCacheFolder();
    if (!stamp.folder.empty()) stamp.path = stamp.folder + "/tremavolk-invite-warm-up";
    const std::string identity = platform::programFileIdentity();
    stamp.programKnown = !identity.empty();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    stamp.text = std::string(renderer ? renderer : "") + "\n" + (version ? version : "") + "\n" +
                 identity + "\n";
    return stamp;
}

// Whether an earlier copy filled the cache for this driver and this program, and the cache
// is still there. Plain C I/O: streams and paths would pull the C++ library's whole locale
// machinery into the Windows program.
bool cacheWarm(const Stamp& stamp) {
    if (stamp.path.empty() || !stamp.programKnown) return false;
    struct stat cache;
    const std::string cacheFolder = stamp.folder + "/mesa_shader_cache";
    if (stat(cacheFolder.c_str(), &cache) != 0 || !S_ISDIR(cache.st_mode)) return false;
    std::FILE* in = std::fopen(stamp.path.c_str(), "rb");
    if (!in) return false;
    std::string written;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        written.append(buffer, n);
    std::fclose(in);
    return written == stamp.text;
}

// Written once the cache holds everything, whole or not at all.
void writeStamp(const Stamp& stamp) {
    if (stamp.path.empty()) return;
    const std::string partial = stamp.path + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) return;
    bool written = std::fwrite(stamp.text.data(), 1, stamp.text.size(), out) == stamp.text.size();
    written = std::fclose(out) == 0 && written;
    if (!written) return;
    if (std::rename(partial.c_str(), stamp.path.c_str()) != 0) std::remove(partial.c_str());
}

// The driver writes its cache in the background: it has written everything once the context
// and the display connection are gone.
void endCopy() {
    quitRequested = 1;
    endShow(false);
    platform::closeDisplay();
}

void warmUp() {
    platform::setBoxesEnabled(false); // nobody answers a box of the copy
    platform::setTimerSource(simulatedTimer);
    if (!startShow(false, false, false)) return;
    // Every show after the first finds the cache filled: the copy then draws nothing, and
    // leaves the show's first frames every core.
    const Stamp stamp = stampForThisCopy();
    if (cacheWarm(stamp)) {
        endCopy();
        return;
    }
    // The cuts first: the last frames before each row and its first ones, in order at 60
    // frames a second, so that a row's first draw meets the state the previous row's last
    // frame left (the texture bound, the blending), as it does in the show.
    for (const TimelineRow& row : timeline)
        for (int pass = -6; pass <= 6; ++pass)
            if (row.lower + pass / 60.0 > 0.0) drawAt(row.lower + pass / 60.0);
    // Then the whole show every half second, for what changes within a row (the words
    // appearing, the fades, the rows drawn together).
    for (double t = 0.5; t < SHOW_END; t += 0.5)
        drawAt(t);
    glFinish();
    endCopy();
    writeStamp(stamp);
}

} // namespace

void startShaderWarmUp() {
    platform::startBackgroundProcess(warmUp);
}

void endShaderWarmUp() {
    platform::endBackgroundProcess();
}
