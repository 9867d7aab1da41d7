/*
 * Walks the command line from left to right with one cursor, telling options from names. A caller
 * loops on done() and take(), then asks isName() or value() about the argument just taken, because
 * the next take() overwrites that state.
 */
#include "tools/common/arguments.h"

#include "platform/process.h"

#include <cstdio>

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
    // Steps over a "--" so that the marker is not returned as an argument. The caller must have
    // seen done() return false, since the index below is not checked.
    done();
    attached = false;
    pending.clear();
    std::string arg = items[next++];
    name = optionsEnded || !isOption(arg);
    if (name) return arg;
    const std::size_t equals = arg.find('=');
    // "--rate=5" becomes "--rate" with "5" pending, while "--=5" has its sign at index 2 and stays
    // whole.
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
    // The next argument as it stands, even "--": it is this option's value.
    if (next >= items.size()) return false;
    *out = items[next++];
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
    // An empty argument leaves *name empty, so it also counts as missing.
    if (wrong.empty() && name->empty()) wrong = std::string(placeholder) + " is missing";
    if (wrong.empty()) return -1;
    std::fprintf(stderr, "%s: %s\n%s", platform::programName(), wrong.c_str(), usage);
    return 2;
}

} // namespace tools
