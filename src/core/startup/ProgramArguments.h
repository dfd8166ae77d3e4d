#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

// The program's own options, written before the command line: "--name", "--name=value" or
// "--name value". Everything from the first argument that is not an option on (or after "--") is
// the command line, joined with single blanks.
struct ProgramArguments {
    std::string commandLine;
    std::map<std::string, std::string> options;  // name (without "--") -> value ("" for a flag)

    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::optional<std::string> value(const std::string& name) const;
};

// One option the program knows: its name (without "--") and whether a value must follow it.
struct ProgramOption {
    std::string name;
    bool takesValue = false;
    // A value may follow, only as "--name=value"; "--name" alone is the option without one.
    bool optionalValue = false;
};

// The options the program knows, in the order the usage lists them.
extern const std::vector<ProgramOption> kProgramOptions;

// The command line for the start-up with "--link-gallery" applied: the address gallery is asked
// for (LaunchMode "LinkImagePreview") and a command line without the launch marker gets " IV".
// Without the option the command line comes back unchanged and `launchMode` is left alone.
std::string applyLinkGalleryOption(const ProgramArguments& arguments, std::string& launchMode);

// The text printed for --help, and after a wrong option.
std::string programUsage();

}  // namespace tessaly
