// The command line of a program of the game: its own options and the settings' options, read with CLI11.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace settings {

// What the command line asks for. The settings' values are kept as given, to be applied over the
// configuration file's (the command line wins).
struct CommandLine {
    bool run = true;  // false: the program ends at once with exitCode, after writing out and err
    int exitCode = 0;
    std::string out;                                         // --help's usage or --version's line, for standard output
    std::string err;                                         // a one-line error and a hint, for standard error
    std::vector<std::pair<std::string, std::string>> given;  // (setting, value), in the order given
};

// Reads argv for program (its name in messages); withSettings adds the settings' options. A program of its
// own options (the headless runner) passes withSettings false and gets --help and --version alone.
CommandLine ReadCommandLine(int argc, const char* const* argv, const std::string& program, bool withSettings);

// The program's version line, e.g. "viivaruutu 2.0".
std::string VersionLine(const std::string& program);

}  // namespace settings
