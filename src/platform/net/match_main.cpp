// viivaruutu-match: one online match, started by viivaruutu-server with the link socket as a descriptor.
// Whose keys count is read from the game's state; the game itself knows nothing of the players' places.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/match.h"
#include "game/state.h"
#include "platform/net/match_host.h"
#include "platform/time_text.h"
#include "runtime/runtime.h"

namespace {

const char kUsage[] =
    "usage: viivaruutu-match [--fd N] [--time HH:MM:SS.hh] [--idle-ms N]\n"
    "  started by viivaruutu-server, one process per match; not meant to be run by hand\n";

// On the board only the player to move types, except Esc, which ends the game as a draw from either side.
bool KeyCounts(int seat, pc::BiosKey key) {
    if (CurrentPhase != Phase::Move || key.character == kKeyEsc) return true;
    return seat == CurrentPlayer;
}

bool WaitsFor(int seat) {
    switch (CurrentPhase) {
        case Phase::Busy:
            return false;
        case Phase::Move:
            return seat == CurrentPlayer;
        default:
            return true;
    }
}

bool ParseNumber(const char* text, unsigned long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && text[0] != '-';
}

}  // namespace

int main(int argc, char** argv) {
    matchhost::Settings settings;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        unsigned long long number = 0;
        if (std::strcmp(arg, "--fd") == 0 && hasValue && ParseNumber(argv[++i], number) && number < 65536) {
            settings.linkFd = static_cast<int>(number);
        } else if (std::strcmp(arg, "--time") == 0 && hasValue && pc::ParseTimeOfDay(argv[++i], settings.time)) {
            settings.fixedTime = true;
        } else if (std::strcmp(arg, "--idle-ms") == 0 && hasValue && ParseNumber(argv[++i], number)) {
            settings.idleMs = number;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    matchhost::Start(settings, KeyCounts, WaitsFor);
    MainSequence();
}
