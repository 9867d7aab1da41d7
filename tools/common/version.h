#pragma once
// What the installed tools say about themselves: the line of --version, and the line at the end
// of the usage that says where the full manual is. The version is the project's own, set once
// in the top CMakeLists.txt.
#include <string>

namespace tools {

inline bool isVersion(const std::string& arg) {
    return arg == "--version";
}

// "xmrender (Tremavolk Invite) 1.0.0", with its newline.
std::string versionText(const char* program);

// Where the manual of `program` (a page of manual `section`) is, with its newline: the manual
// page on Linux, the text file beside the program in the Windows archive.
std::string manualText(const char* program, int section);

} // namespace tools
