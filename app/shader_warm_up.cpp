#include "app/shader_warm_up.h"

#include "app/show.h"
#include "app/timeline.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/timer.h"
#include "platform/window.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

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
// and this program's file, which the cache's contents are good for, then the entries the
// cache held once filled.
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

// The longest note there is: the driver's name and version, the program's file, a count.
constexpr std::size_t LONGEST_NOTE = 640;

// Whether an earlier copy filled the cache for this driver and this program, and the cache
// still holds it: a cache emptied since (or one that holds less than half of what it held)
// counts as gone.
bool cacheWarm(const Stamp& stamp) {
    if (stamp.path.empty() || !stamp.programKnown) return false;
    std::string note;
    if (!platform::readNote(stamp.path, LONGEST_NOTE, &note)) return false;
    if (note.compare(0, stamp.text.size(), stamp.text) != 0) return false;
    const std::string count = note.substr(stamp.text.size());
    char* end = nullptr;
    const long filled = std::strtol(count.c_str(), &end, 10);
    if (count.empty() || count[0] < '0' || count[0] > '9' ||
        end != count.c_str() + count.size() - 1 || *end != '\n')
        return false;
    return platform::shaderCacheEntries(stamp.folder) >= std::max(1L, filled / 2);
}

// Written once the cache holds everything, whole or not at all.
void writeStamp(const Stamp& stamp) {
    if (stamp.path.empty()) return;
    platform::writeNote(
        stamp.path, stamp.text + std::to_string(platform::shaderCacheEntries(stamp.folder)) + "\n");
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
