// The command line with CLI11: a program's own options and the settings it takes, --help and --version,
// errors on one line.
#include "settings/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>
#include <stdexcept>

#include "settings/files.h"
#include "settings/settings.h"

#ifndef VIIVARUUTU_VERSION
#error "the build defines VIIVARUUTU_VERSION"
#endif

namespace settings {
namespace {

// CLI11's messages may run over lines; the error line keeps the first.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Where --help's descriptions start: after the longest "--name VALUE" that still leaves them room.
constexpr std::size_t kNarrowestColumn = 24, kWidestColumn = 36;

// A value's reader, which throws what CLI11 reports as the option's error.
using Reader = std::function<void(const std::string& value)>;

// The options on a CLI11 app, and what its messages need to know of them.
class Options {
  public:
    explicit Options(CLI::App& app) : app_(app) {}

    // A switch takes "yes" or "no" (--name=no) once the command line is read, an option its value as it comes.
    void Add(const std::string& name, const std::string& valueName, const std::string& help, Reader read) {
        const std::string flag = "--" + name;
        // "  --name VALUE" and two spaces before the description.
        const std::size_t width = 4 + name.size() + (valueName.empty() ? 0 : 1 + valueName.size()) + 2;
        if (width <= kWidestColumn) column_ = std::max(column_, width);
        if (valueName.empty()) {
            Switch& s = switches_.emplace_back();
            s.read = std::move(read);
            s.option = app_.add_flag(flag, s.on, help);
        } else {
            app_.add_option_function<std::string>(flag, std::move(read), help)
                ->type_name(valueName)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
            valued_.emplace_back(flag, valueName);
        }
    }

    std::size_t Column() const { return column_; }

    // Gives each switch that was given its word.
    void ReadSwitches() const {
        for (const Switch& s : switches_) {
            if (s.option->count() > 0) s.read(s.on ? "yes" : "no");
        }
    }

    // CLI11's wording of an option left without its value ("--window: 1 required WxH missing") and of a
    // switch's malformed word ("Could not convert: --fullscreen = maybe"), as the options' own errors say it.
    std::string Reworded(const std::string& message) const {
        for (const auto& [flag, valueName] : valued_) {
            if (message.rfind(flag + ": ", 0) == 0 && message.ends_with(" missing")) {
                return flag + ": needs a value (" + valueName + ")";
            }
        }
        const std::string conversion = "Could not convert: ";
        const std::size_t equals = message.find(" = ");
        if (message.rfind(conversion, 0) == 0 && equals != std::string::npos) {
            return message.substr(conversion.size(), equals - conversion.size()) + ": expects yes or no, not '" +
                   Printable(message.substr(equals + 3)) + "'";
        }
        return message;
    }

  private:
    struct Switch {
        bool on = false;
        CLI::Option* option = nullptr;
        Reader read;
    };
    CLI::App& app_;
    std::deque<Switch> switches_;  // where CLI11 writes each switch's word, at an address that stays
    std::vector<std::pair<std::string, std::string>> valued_;  // (--name, the value's name)
    std::size_t column_ = kNarrowestColumn;
};

// Whether --help is to be written in Finnish: the program has a language, and the command line's last
// --language is not en.
bool HelpInFinnish(int argc, const char* const* argv, const Program& program) {
    if (std::find(program.settings.begin(), program.settings.end(), "language") == program.settings.end()) return false;
    std::string_view language = "fi";
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--language" && i + 1 < argc) language = argv[i + 1];
        if (a.starts_with("--language=")) language = a.substr(11);
    }
    return language != "en";
}

// An argument that no option took: an option's name, or a word where none is expected.
std::string Unexpected(const std::string& argument) {
    if (argument.size() > 1 && argument[0] == '-') {
        return "unknown option " + Printable(argument.substr(0, argument.find('=')));
    }
    return "unexpected argument '" + Printable(argument) + "'";
}

}  // namespace

std::string VersionLine(const std::string& program) { return program + " " VIIVARUUTU_VERSION; }

std::vector<std::string> AllSettingNames() {
    std::vector<std::string> names;
    for (const Setting& s : AllSettings()) names.push_back(s.name);
    return names;
}

CommandLine ReadCommandLine(int argc, const char* const* argv, const Program& program) {
    CommandLine result;
    const std::string version = program.version.empty() ? VersionLine(program.name) : program.version;
    const bool finnish = HelpInFinnish(argc, argv, program);
    // The words of --help in its language; a line without its Finnish stays English.
    const auto words = [finnish](const std::string& english, const std::string& inFinnish) {
        return finnish && !inFinnish.empty() ? inFinnish : english;
    };
    CLI::App app(words(program.about, program.aboutFinnish), program.name);
    app.set_help_flag("-h,--help", words("print this help and exit", "tulostaa tämän ohjeen ja lopettaa"));
    app.set_version_flag("--version", version, words("print the version and exit", "tulostaa version ja lopettaa"));
    if (finnish) {
        app.get_formatter()->label("Usage", "Käyttö");
        app.get_formatter()->label("OPTIONS", "VALINNAT");
        app.option_defaults()->group("Valinnat");
        app.get_help_ptr()->group("Valinnat");
        app.get_version_ptr()->group("Valinnat");
    }
    // Left over for Unexpected() to name, rather than CLI11's list of them.
    app.allow_extras();
    if (const std::string footer = words(program.footer, program.footerFinnish); !footer.empty()) app.footer(footer);

    Options options(app);
    for (const Option& option : program.options) {
        const std::string required = option.required ? words(" (required)", " (pakollinen)") : "";
        options.Add(option.name, option.valueName, words(option.help, option.finnish) + required,
                    [&option](const std::string& value) {
                        std::string reason;
                        if (!option.read(value, reason)) throw CLI::ValidationError("--" + option.name, reason);
                    });
    }
    // Each setting checks its value as it is given, so that a malformed value is an error of the command line.
    Settings scratch;
    for (const std::string& name : program.settings) {
        const Setting* setting = FindSetting(name);
        if (setting == nullptr) throw std::invalid_argument("no setting is named " + name);
        options.Add(setting->name, setting->valueName, words(setting->help, setting->finnish),
                    [&result, setting, &scratch](const std::string& value) {
                        std::string reason;
                        if (!setting->read(value, scratch, reason)) {
                            throw CLI::ValidationError("--" + setting->name, reason);
                        }
                        result.given.emplace_back(setting->name, value);
                    });
    }
    app.get_formatter()->column_width(options.Column());

    const auto refuse = [&](const std::string& message) {
        result.run = false;
        result.exitCode = 2;
        result.err = program.name + ": " + message + " (" + program.name + " --help lists the options)\n";
        result.given.clear();
    };
    try {
        app.parse(argc, argv);
        options.ReadSwitches();
        // What is wrong with an argument first, then what is missing, then how they go together.
        std::string reason;
        const auto missing = std::find_if(program.options.begin(), program.options.end(), [&app](const Option& o) {
            return o.required && app.count("--" + o.name) == 0;
        });
        if (!app.remaining().empty()) {
            refuse(Unexpected(app.remaining().front()));
        } else if (missing != program.options.end()) {
            refuse("--" + missing->name + " is required");
        } else if (program.check && !program.check(reason)) {
            refuse(reason);
        }
    } catch (const CLI::CallForHelp&) {
        result.run = false;
        result.out = app.help();
    } catch (const CLI::CallForVersion&) {
        result.run = false;
        result.out = version + "\n";
    } catch (const CLI::ParseError& error) {
        refuse(options.Reworded(FirstLine(error.what())));
    }
    return result;
}

bool GoOn(const CommandLine& line) {
    std::fputs(line.out.c_str(), stdout);
    std::fputs(line.err.c_str(), stderr);
    return line.run;
}

Option SwitchOption(std::string name, std::string help, bool& on) {
    return {std::move(name), "", std::move(help), [&on](std::string_view value, std::string&) {
                on = value == "yes";
                return true;
            }};
}

Option NumberOption(std::string name, std::string valueName, std::string help, std::uint64_t low, std::uint64_t high,
                    std::function<void(std::uint64_t)> take) {
    return {std::move(name), std::move(valueName), std::move(help),
            [low, high, take = std::move(take)](std::string_view value, std::string& reason) {
                std::uint64_t n = 0;
                if (!ReadNumber(value, low, high, n)) {
                    const std::string range = high == std::numeric_limits<std::uint64_t>::max()
                                                  ? " of at least " + std::to_string(low)
                                                  : " from " + std::to_string(low) + " to " + std::to_string(high);
                    reason = "expects a number" + range + ", not '" + Printable(value) + "'";
                    return false;
                }
                take(n);
                return true;
            }};
}

Option InFinnish(Option option, std::string finnish) {
    option.finnish = std::move(finnish);
    return option;
}

Option ValueOption(std::string name, std::string valueName, std::string help,
                   std::function<bool(std::string_view value)> take) {
    const std::string expected = "expects " + valueName + ", not '";
    return {std::move(name), std::move(valueName), std::move(help),
            [expected, take = std::move(take)](std::string_view value, std::string& reason) {
                if (take(value)) return true;
                reason = expected + Printable(value) + "'";
                return false;
            }};
}

Option TextOption(std::string name, std::string valueName, std::string help, std::string& value) {
    const std::string expected = "expects " + valueName;
    return {std::move(name), std::move(valueName), std::move(help),
            [&value, expected](std::string_view text, std::string& reason) {
                if (text.empty()) {
                    reason = expected;
                    return false;
                }
                value = std::string(text);
                return true;
            }};
}

}  // namespace settings
