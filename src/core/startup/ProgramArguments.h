#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

// The program's own options, written before the command line: "--name" or "--name=value".
// Anything else, and everything after the first argument that is not one of these options (or
// after "--"), is the command line, joined with single blanks.
struct ProgramArguments {
    std::string commandLine;
    std::map<std::string, std::string> options;  // name (without "--") -> value ("" for a flag)

    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::optional<std::string> value(const std::string& name) const;
};

// Names of the options the program knows.
extern const std::vector<std::string> kProgramOptions;

ProgramArguments ParseProgramArguments(const std::vector<std::string>& args);

// The command line for the start-up with "--link-gallery" applied: the address gallery is asked
// for (LaunchMode "LinkImagePreview") and a command line without the launch marker gets " IV".
// Without the option the command line comes back unchanged and `launchMode` is left alone.
std::string ApplyLinkGalleryOption(const ProgramArguments& arguments, std::string& launchMode);

// The text printed for --help.
std::string ProgramUsage();

}  // namespace tessaly
