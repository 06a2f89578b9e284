// viivaruutu-match: one online match, started by viivaruutu-server with the link socket as a descriptor.
// Whose keys count is read from the game's state, and each player's clicks walk as the mouse does at one
// keyboard; the game itself knows nothing of the players' places.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "computer/game_view.h"
#include "game/match.h"
#include "game/state.h"
#include "platform/match/match_host.h"
#include "platform/time_text.h"
#include "pointer/pointer.h"
#include "reader/reader.h"
#include "runtime/runtime.h"
#include "settings/command_line.h"
#include "settings/settings.h"

namespace {

// On the board only the player to move types, except Esc, which ends the game as a draw from either side.
bool KeyCounts(int seat, pc::BiosKey key) {
    if (game::CurrentPhase != game::Phase::Move || key.character == kKeyEsc) return true;
    return seat == game::CurrentPlayer;
}

bool WaitsFor(int seat) {
    switch (game::CurrentPhase) {
        case game::Phase::Busy:
            return false;
        case game::Phase::Move:
            return seat == game::CurrentPlayer;
        default:
            return true;
    }
}

// Each seat's pointer, on the game's own state.
pointer::Walker walkers[2];

// A click on the board while the other player is to move is turned away, as that seat's keys are.
// A finger's tap on the board walks the cursor there and places only on the cursor's cell, as in the page.
std::optional<pc::BiosKey> Click(int seat, int x, int y, bool tap) {
    const computer::GameView view = computer::ViewGame();
    if (view.screen == computer::Screen::Move && view.mover != seat) return std::nullopt;
    return walkers[seat - 1].Click(view, x, y, tap ? pointer::Placing::OnTheCursor : pointer::Placing::AtOnce);
}

std::optional<pc::BiosKey> Step(int seat) { return walkers[seat - 1].OnFrame(computer::ViewGame(), false); }

bool Walking(int seat) { return walkers[seat - 1].Walking(); }

// The screen reader's news, wait by wait, for both players.
reader::Watcher watcher;

std::string News() { return watcher.Wait(); }

std::string Cursor() { return reader::Cursor(reader::Look()); }

// Two sequence numbers with a comma between.
bool ReadTaken(std::string_view value, std::uint32_t (&taken)[2]) {
    const std::size_t comma = value.find(',');
    std::uint64_t first = 0, second = 0;
    if (comma == std::string_view::npos || !settings::ReadNumber(value.substr(0, comma), 0, UINT32_MAX, first) ||
        !settings::ReadNumber(value.substr(comma + 1), 0, UINT32_MAX, second)) {
        return false;
    }
    taken[0] = static_cast<std::uint32_t>(first);
    taken[1] = static_cast<std::uint32_t>(second);
    return true;
}

settings::Program MatchProgram(match::Settings& host) {
    const match::Settings byDefault;
    settings::Program program;
    program.name = "viivaruutu-match";
    program.about =
        "One online match, started by viivaruutu-server, one process per match; not meant to be run by hand.";
    program.options = {
        settings::NumberOption("fd", "N",
                               "the descriptor of the link to the server (" + std::to_string(byDefault.linkFd) + ")", 0,
                               65535, host.linkFd),
        settings::ValueOption("time", "HH:MM:SS.hh", "the time of day the game reads (for tests)",
                              [&host](std::string_view value) {
                                  return host.fixedTime = pc::ParseTimeOfDay(std::string(value).c_str(), host.time);
                              }),
        settings::SwitchOption("log-keys", "send every key the game sees to be stored, and wait for it to be",
                               host.logKeys),
        settings::NumberOption("replay-fd", "N", "the descriptor of a stored match to replay first", 0, 65535,
                               host.replayFd),
        settings::ValueOption("taken", "N,N", "of the replayed match, each seat's last key or click in it (0,0)",
                              [&host](std::string_view value) { return ReadTaken(value, host.taken); }),
        settings::NumberOption(
            "idle-ms", "N",
            "milliseconds without a key before the match ends (" + std::to_string(byDefault.idleMs) + ")", 0,
            UINT64_MAX, host.idleMs),
    };
    return program;
}

}  // namespace

int main(int argc, char** argv) {
    match::Settings host;
    const settings::CommandLine line = settings::ReadCommandLine(argc, argv, MatchProgram(host));
    if (!settings::GoOn(line)) return line.exitCode;
    match::Start(host, KeyCounts, WaitsFor, {Click, Step, Walking}, {News, Cursor});
    game::MainSequence();
}
