// The warm-up's calls of the process layer where the program makes no copy of itself
// (Windows, the web): the work a copy would do is left undone, and no shader cache is looked
// at or noted.
#include "platform/process.h"

#include <cstddef>
#include <string>

namespace platform {

bool startBackgroundProcess(void (*)()) {
    return false;
}
void endBackgroundProcess() {}

std::string shaderCacheFolder() {
    return "";
}

long shaderCacheEntries(const std::string&) {
    return 0;
}

bool readNote(const std::string&, std::size_t, std::string*) {
    return false;
}

bool writeNote(const std::string&, const std::string&) {
    return false;
}

std::string programFileIdentity() {
    return "";
}

} // namespace platform
