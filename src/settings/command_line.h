// The command line of every program: its own options and the settings' options it takes, read with CLI11,
// so that --help, --version, the checks of values and the one-line errors are the same in each.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace settings {

// One option of a program's own: how it is named and shown, and how its value is read.
struct Option {
    std::string name;       // the option without its dashes
    std::string valueName;  // what --help shows for the value; empty for a switch (--name, or --name=no)
    std::string help;       // the line of --help
    // Takes the value ("yes" or "no" for a switch); false with a reason when it is malformed.
    std::function<bool(std::string_view value, std::string& reason)> read;
    bool required = false;     // the program cannot run without it
    std::string finnish = {};  // the line of --help in Finnish, for a program that has a language
};

// What a program's command line holds, for --help and --version and for reading argv.
struct Program {
    std::string name;                   // in every message and in --help's usage, e.g. "viivaruutu-server"
    std::string about;                  // --help's first line
    std::vector<Option> options;        // its own options, in --help's order
    std::vector<std::string> settings;  // the settings it takes as options, by name (each must be one), after its own
    std::string footer;                 // --help's last lines, if any
    std::string aboutFinnish, footerFinnish;  // the same in Finnish, for a program that has a language
    std::string version;                      // --version's line; empty for VersionLine(name)
    // Once every option is read: false with a reason when they do not go together.
    std::function<bool(std::string& reason)> check;
};

// What the command line asks for. The settings' values are kept as given, to be applied over the
// configuration file's (the command line wins); a program's own options have been read into it already.
struct CommandLine {
    bool run = true;  // false: the program ends at once with exitCode, after writing out and err
    int exitCode = 0;
    std::string out;                                         // --help's usage or --version's line, for standard output
    std::string err;                                         // a one-line error and a hint, for standard error
    std::vector<std::pair<std::string, std::string>> given;  // (setting, value), in the order given
};

// Reads argv for program. A malformed command line gives exit code 2 and one line naming the culprit, with
// the hint to --help. A program that takes the language setting writes --help in its language: Finnish
// unless the command line says --language en.
CommandLine ReadCommandLine(int argc, const char* const* argv, const Program& program);

// Writes what the command line has for the terminal; true when the program goes on to run. For a program's
// main: `if (!settings::GoOn(line)) return line.exitCode;`.
bool GoOn(const CommandLine& line);

// The name of every setting, for a program that takes them all.
std::vector<std::string> AllSettingNames();

// The program's version line, e.g. "viivaruutu 2.0".
std::string VersionLine(const std::string& program);

// A switch: on when given (and off again for --name=no).
Option SwitchOption(std::string name, std::string help, bool& on);

// An option whose value is a whole number from low to high, in decimal digits.
Option NumberOption(std::string name, std::string valueName, std::string help, std::uint64_t low, std::uint64_t high,
                    std::function<void(std::uint64_t)> take);

// The same, into a variable of the program.
template <std::integral T>
Option NumberOption(std::string name, std::string valueName, std::string help, std::uint64_t low, std::uint64_t high,
                    T& value) {
    return NumberOption(std::move(name), std::move(valueName), std::move(help), low, high,
                        [&value](std::uint64_t n) { value = static_cast<T>(n); });
}

// The option with its line of --help in Finnish.
Option InFinnish(Option option, std::string finnish);

// An option whose value has the form valueName shows; take reads it, false when it is malformed, and the
// error then says that the option expects valueName.
Option ValueOption(std::string name, std::string valueName, std::string help,
                   std::function<bool(std::string_view value)> take);

// An option whose value is any text but none, kept as given.
Option TextOption(std::string name, std::string valueName, std::string help, std::string& value);

}  // namespace settings
