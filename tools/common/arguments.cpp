#include "tools/common/arguments.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tools {

Arguments::Arguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        items.emplace_back(argv[i]);
}

std::string Arguments::take() {
    attached = false;
    pending.clear();
    std::string arg = items[next++];
    const std::size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos && equals > 2) {
        pending = arg.substr(equals + 1);
        attached = true;
        arg.resize(equals);
    }
    return arg;
}

bool Arguments::value(std::string* out) {
    if (attached) {
        *out = pending;
        attached = false;
        return true;
    }
    if (done()) return false;
    *out = items[next++];
    return true;
}

bool parseNumber(const std::string& text, double* value) {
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

} // namespace tools
