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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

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
// and this program's file, which the cache's contents are good for. Empty where the cache's
// folder cannot be named.
std::string stampPath() {
    const std::string folder = platform::shaderCacheFolder();
    return folder.empty() ? "" : folder + "/tremavolk-invite-warm-up";
}

std::string stampText() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return std::string(renderer ? renderer : "") + "\n" + (version ? version : "") + "\n" +
           platform::programFileIdentity() + "\n";
}

// Whether an earlier copy filled the cache for this driver and this program, and the cache
// is still there.
bool cacheWarm(const std::string& path, const std::string& text) {
    if (path.empty() || platform::programFileIdentity().empty()) return false;
    std::error_code error;
    const std::string shaders = platform::shaderCacheFolder() + "/mesa_shader_cache";
    if (!std::filesystem::is_directory(shaders, error)) return false;
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    return written == text;
}

// Written once the cache holds everything, whole or not at all.
void writeStamp(const std::string& path, const std::string& text) {
    if (path.empty()) return;
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) return;
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) std::filesystem::remove(partial, error);
}

void warmUp() {
    platform::setBoxesEnabled(false); // nobody answers a box of the copy
    platform::setTimerSource(simulatedTimer);
    if (!startShow(false, false, false)) return;
    // Every show after the first finds the cache filled: the copy then draws nothing, and
    // leaves the show's first frames every core.
    const std::string stamp = stampPath();
    const std::string text = stampText();
    if (cacheWarm(stamp, text)) {
        quitRequested = 1;
        endShow(false);
        platform::closeDisplay();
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
    // The driver writes its cache in the background: it has written everything once the
    // context and the display connection are gone.
    quitRequested = 1;
    endShow(false);
    platform::closeDisplay();
    writeStamp(stamp, text);
}

} // namespace

void startShaderWarmUp() {
    platform::startBackgroundProcess(warmUp);
}

void endShaderWarmUp() {
    platform::endBackgroundProcess();
}
