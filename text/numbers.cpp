/*
 * Converts text with strtod and strtol, accepting it only when the conversion reached the last
 * character without error; on failure the caller's value stays untouched.
 */
#include "text/numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

bool parseNumber(const std::string& text, double* value) {
    // strtod would skip leading blanks, and empty text would pass the end check as 0.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

bool parseWhole(const std::string& text, long* value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) return false;
    *value = v;
    return true;
}
