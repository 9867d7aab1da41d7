#include "tools/common/arguments.h"

#include "platform/process.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tools {

Arguments::Arguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        items.emplace_back(argv[i]);
}

bool Arguments::done() {
    if (!optionsEnded && next < items.size() && items[next] == "--") {
        optionsEnded = true;
        ++next;
    }
    return next >= items.size();
}

std::string Arguments::take() {
    done();
    attached = false;
    pending.clear();
    std::string arg = items[next++];
    name = optionsEnded || !isOption(arg);
    if (name) return arg;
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

int takeOneName(int argc, char** argv, const char* usage, const char* placeholder, const char* kind,
                std::string* name) {
    Arguments args(argc, argv);
    std::string wrong;
    name->clear();
    while (!args.done() && wrong.empty()) {
        const std::string arg = args.take();
        if (!args.isName() && isHelp(arg)) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (!args.isName())
            wrong = "unknown option " + arg;
        else if (!name->empty())
            wrong = std::string("one ") + kind + " too many: " + arg;
        else
            *name = arg;
    }
    if (wrong.empty() && name->empty()) wrong = std::string(placeholder) + " is missing";
    if (wrong.empty()) return -1;
    std::fprintf(stderr, "%s: %s\n%s", platform::programName(), wrong.c_str(), usage);
    return 2;
}

} // namespace tools
