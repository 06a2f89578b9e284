// The windowed game: reads the command line, the configuration file and the remembered window, starts the
// platform, and the main sequence runs the whole program. The window is remembered when the program ends.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "computer/computer.h"
#include "formats/key_script.h"
#include "formats/recording.h"
#include "game/match.h"
#include "game/texts.h"
#include "net/client.h"
#include "net/window_player.h"
#include "platform/process.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/status_strip.h"
#include "platform/standard_streams.h"
#include "pointer/pointer.h"
#include "settings/command_line.h"
#include "settings/files.h"

namespace {

void Warn(const std::string& warning) { std::fprintf(stderr, "viivaruutu: %s\n", warning.c_str()); }

int Fail(const std::string& message) {
    Warn(message);
    return 2;
}

// At the program's end, however it ends, the window's size, place and fullscreen for the next run.
// A window left as it was found costs the end of the program nothing.
std::optional<settings::WindowState> remembered;

void RememberWindow() {
    sdl::WindowSetup left;
    const std::string directory = settings::StateDirectory();
    if (directory.empty() || !sdl::WindowLeftAs(left)) return;
    const settings::WindowState now{left.x, left.y, left.width, left.height, left.fullscreen};
    if (remembered && remembered->x == now.x && remembered->y == now.y && remembered->width == now.width &&
        remembered->height == now.height && remembered->fullscreen == now.fullscreen) {
        return;
    }
    std::string error;
    if (!settings::SaveWindowState(directory, now, error)) Warn("cannot remember the window: " + error);
}

// The window as remembered, then as the settings ask.
sdl::WindowSetup ChooseWindow(const settings::Settings& chosen) {
    sdl::WindowSetup setup;
    std::string warning;
    const std::string directory = settings::StateDirectory();
    if (!directory.empty()) {
        remembered = settings::LoadWindowState(directory, warning);
        if (const auto& state = remembered) {
            setup = {state->width, state->height, true, state->x, state->y, state->fullscreen};
        } else if (!warning.empty()) {
            Warn(warning + "; the window opens as new");
        }
    }
    if (chosen.window) {
        setup.width = chosen.window->width;
        setup.height = chosen.window->height;
    }
    if (chosen.fullscreen) setup.fullscreen = *chosen.fullscreen;
    return setup;
}

}  // namespace

int main(int argc, char** argv) {
    pc::StandardStreamsAsBytes();
    settings::Program program;
    program.name = "viivaruutu";
    program.about = "Viivaruutu 2, five in a row for two players at one keyboard.";
    program.settings = settings::AllSettingNames();
    program.footer =
        "Each option can also be a line \"name = value\" of $XDG_CONFIG_HOME/viivaruutu/viivaruutu.conf\n"
        "(~/.config/viivaruutu/viivaruutu.conf), e.g. \"fullscreen = yes\"; the command line wins.";
    program.aboutFinnish = "Viivaruutu 2, viiden suora kahdelle pelaajalle yhden näppäimistön ääressä.";
    program.footerFinnish =
        "Jokainen valinta voi olla myös rivi \"nimi = arvo\" tiedostossa $XDG_CONFIG_HOME/viivaruutu/viivaruutu.conf\n"
        "(~/.config/viivaruutu/viivaruutu.conf), esim. \"fullscreen = yes\"; komentorivi voittaa.";
    const settings::CommandLine line = settings::ReadCommandLine(argc, argv, program);
    if (!settings::GoOn(line)) return line.exitCode;
    // The configuration file first, the command line over it.
    settings::Settings chosen;
    std::string warning;
    const std::string config = settings::ConfigFilePath();
    if (!config.empty() && !settings::LoadConfigFile(config, chosen, warning)) Warn(warning + "; using the defaults");
    if (!settings::ApplySettings(line.given, chosen, warning)) Warn(warning);

    // The settings have checked these words already.
    computer::Options options;
    if (chosen.computer) (void)computer::ParseSide(*chosen.computer, options.side);
    if (chosen.level) (void)computer::ParseLevel(*chosen.level, options.level);
    if (chosen.language) game::SetLanguage(*game::LanguageNamed(*chosen.language));
    net::SetTitleLanguage(game::CurrentLanguage() == game::Language::English);
    // Playing the computer, the strip below the picture names its level and says when it is thinking, as the
    // page's caption does; it stays for the whole game, so that the window keeps its size from move to move.
    static int level = 0;
    level = options.level;
    options.thinking = [](bool thinking) {
        const bool english = game::CurrentLanguage() == game::Language::English;
        sdl::SetStatus((english ? "Computer, level " : "Tietokone, taso ") + std::to_string(level) +
                       (!thinking ? ""
                        : english ? ": thinking…"
                                  : ": miettii…"));
    };

    // A recording to write or to play: its file is read (or made) before the window opens.
    if (chosen.record && chosen.play) return Fail("--record and --play go one at a time");
    std::string error;
    if (chosen.record && !formats::RecordingStart(*chosen.record, error)) return Fail(error);
    if (chosen.play) {
        std::ifstream file(*chosen.play, std::ios::binary);
        if (!file.is_open()) return Fail("cannot read the recording " + *chosen.play);
        std::ostringstream text;
        text << file.rdbuf();
        std::string bad, reason;
        if (!formats::PlaybackStart(text.str(), bad, reason)) {
            return Fail(formats::KeyScriptError(settings::Printable(bad), reason));
        }
    }

    net::MatchAddress online;
    if (chosen.online && !net::ParseMatchAddress(*chosen.online, online, error)) {
        return Fail("bad online address: " + error);
    }

    if (chosen.filter) (void)sdl::SetFilter(chosen.filter->c_str());  // checked by the settings
    if (chosen.renderer) (void)sdl::SetRenderer(chosen.renderer->c_str());
    sdl::Start(ChooseWindow(chosen));
    // Online, the game runs on the server: the window shows its pictures and sends the keys typed here.
    if (chosen.online) {
        const auto keepSeat = chosen.reconnect ? std::chrono::seconds(*chosen.reconnect) : net::kKeepSeatFor;
        pc::Exit(net::PlayAtThisScreen(online, {sdl::SetWindowTitle, sdl::SetStatus, sdl::PutOnClipboard}, keepSeat));
    }
    std::atexit(RememberWindow);
    // A recording holds the computer's keys too, and the keys of the clicks made while it was recorded.
    if (!chosen.play) {
        computer::Start(options);
        if (options.side != computer::Side::None) options.thinking(false);
        pointer::Start();
    }
    game::MainSequence();
}
