#pragma once
// The tools' command lines: options as "--name value" or "--name=value", "-h" and "--help",
// "--" ending the options (every argument after it is a name, even one that starts with "-"),
// each refusal naming the argument that was wrong. The numbers they take are read by
// text/numbers.h.
#include <string>
#include <vector>

namespace tools {

class Arguments {
  public:
    Arguments(int argc, char** argv);

    // Passes over a "--" that ends the options.
    bool done();
    // The next argument; of "--name=value" the name, the value being kept for value().
    std::string take();
    // Whether the argument just taken is a name rather than an option: it came after "--" or
    // does not start with "-" ("-" alone is a name: standard output).
    bool isName() const { return name; }
    // The value of the option just taken: what followed "=", or else the next argument.
    // False when there is none.
    bool value(std::string* out);
    // Whether the option just taken came as "--name=value" (wrong for one that takes none).
    bool hasAttachedValue() const { return attached; }

  private:
    std::vector<std::string> items;
    std::size_t next = 0;
    std::string pending;
    bool attached = false;
    bool optionsEnded = false;
    bool name = false;
};

// Whether `arg` asks for the usage.
inline bool isHelp(const std::string& arg) {
    return arg == "-h" || arg == "--help";
}

// Whether `arg` looks like an option rather than a name ("-" alone is a name: standard output);
// after "--" nothing is, which Arguments::isName tells.
inline bool isOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

// The command line of a tool that takes one name and no options (the asset generators): the
// program's exit code when it is to end here (0 after printing the usage for -h or --help, 2
// after naming what was wrong and printing the usage), or -1 with the name in *name.
// `placeholder` is the name as the usage writes it ("OUT.xm", "DIR"), `kind` what it names.
int takeOneName(int argc, char** argv, const char* usage, const char* placeholder, const char* kind,
                std::string* name);

} // namespace tools
