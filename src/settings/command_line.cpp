// The command line with CLI11: one option per setting, --help and --version, errors on one line.
#include "settings/command_line.h"

#include <CLI/CLI.hpp>

#include "settings/settings.h"

#ifndef VIIVARUUTU_VERSION
#error "the build defines VIIVARUUTU_VERSION"
#endif

namespace settings {
namespace {

// CLI11's messages may run over lines; the error line keeps the first.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

std::string VersionLine(const std::string& program) { return program + " " VIIVARUUTU_VERSION; }

CommandLine ReadCommandLine(int argc, const char* const* argv, const std::string& program, bool withSettings) {
    CommandLine result;
    CLI::App app("Viivaruutu 2, five in a row for two players at one keyboard.", program);
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", VersionLine(program), "print the version and exit");
    if (withSettings) {
        app.footer(
            "Each option can also be a line \"name = value\" of $XDG_CONFIG_HOME/viivaruutu/viivaruutu.conf\n"
            "(~/.config/viivaruutu/viivaruutu.conf), e.g. \"fullscreen = yes\"; the command line wins.");
    }
    app.get_formatter()->column_width(24);

    // Each setting checks its value as it is given, so that a malformed value is an error of the command line.
    Settings scratch;
    if (withSettings) {
        for (const Setting& setting : AllSettings()) {
            const std::string flag = "--" + setting.name;
            if (setting.valueName.empty()) {
                app.add_flag_callback(
                    flag, [&result, &setting] { result.given.emplace_back(setting.name, "yes"); }, setting.help);
            } else {
                app.add_option_function<std::string>(
                       flag,
                       [&result, &setting, &scratch](const std::string& value) {
                           std::string reason;
                           if (!setting.read(value, scratch, reason)) {
                               throw CLI::ValidationError("--" + setting.name, reason);
                           }
                           result.given.emplace_back(setting.name, value);
                       },
                       setting.help)
                    ->type_name(setting.valueName)
                    ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
            }
        }
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        result.run = false;
        result.out = app.help();
    } catch (const CLI::CallForVersion&) {
        result.run = false;
        result.out = VersionLine(program) + "\n";
    } catch (const CLI::ParseError& error) {
        result.run = false;
        result.exitCode = 2;
        result.err = program + ": " + FirstLine(error.what()) + " (" + program + " --help lists the options)\n";
        result.given.clear();
    }
    return result;
}

}  // namespace settings
