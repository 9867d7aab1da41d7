/*
 * Builds the version and manual lines as strings for the caller to print; the platform compiled
 * for picks the manual's wording, and Windows ignores the section.
 */
#include "tools/common/version.h"

#include "invite_version.h"

namespace tools {

std::string versionText(const char* program) {
    return std::string(program) + " (Tremavolk Invite) " + INVITE_VERSION + "\n";
}

std::string manualText(const char* program, int section) {
#ifdef _WIN32
    (void)section;
    return std::string("The manual: ") + program + ".txt, beside " + program + ".exe\n";
#else
    return std::string("The manual: man ") + std::to_string(section) + " " + program + "\n";
#endif
}

} // namespace tools
