// The match's screen copied into the backend's video memory each retrace, its keys read from the backend's
// keyboard queue, its clicks taken as a typist takes them: the backend presents and pumps its events as it
// does for the game itself.
#include "net/window_player.h"

#include <cstdio>

#include "net/client.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/typist.h"
#include "platform/vga.h"
#include "platform/vga_copy.h"

namespace net {
namespace {

// The title's words in Finnish and in English.
struct TitleWords {
    const char *room, *empty, *away, *left, *reconnecting;
};
constexpr TitleWords kFinnishTitle{" - huone ", " - odotetaan toista pelaajaa", " - toinen pelaaja on poissa",
                                   " - toinen pelaaja lähti", " - yhdistetään uudelleen…"};
constexpr TitleWords kEnglishTitle{" - room ", " - waiting for the other player", " - the other player is away",
                                   " - the other player left", " - reconnecting…"};
const TitleWords* titleWords = &kFinnishTitle;

std::string Title(const Client& client) {
    const TitleWords& w = *titleWords;
    std::string title = "Viivaruutu 2" + std::string(w.room) + RoomText(client.WelcomeMessage().room).substr(0, 8);
    const int other = client.WelcomeMessage().seat == 1 ? 1 : 0;
    const SeatState state = client.SeatStates().seat[other];
    if (client.Reconnecting()) return title + w.reconnecting;
    if (state == SeatState::Empty) title += w.empty;
    if (state == SeatState::Away) title += w.away;
    if (state == SeatState::Left) title += w.left;
    return title;
}

// The clicks go to the match, where the pointer beside this player walks them on the game's own state.
Client* clicksTo = nullptr;

void SendClick(int x, int y) {
    if (clicksTo != nullptr) clicksTo->SendClick(x, y);
}

constexpr pc::Typist kClicks{
    .holdsTurn = nullptr, .onFrame = [](std::uint64_t) {}, .busy = nullptr, .onClick = SendClick, .everyFrame = false};

void ShowText(const Text& text) {
    pc::SetMode(pc::kModeText);
    for (const auto& line : text.lines) {
        for (const TextCell& cell : line) {
            pc::ConsoleColour(cell.colour);
            pc::ConsoleWrite(&cell.character, 1);
        }
        pc::ConsoleNewLine();
    }
}

}  // namespace

void SetTitleLanguage(bool english) { titleWords = english ? &kEnglishTitle : &kFinnishTitle; }

int PlayAtThisScreen(const MatchAddress& address, void (*caption)(const std::string& title),
                     std::chrono::milliseconds keepSeat) {
    Client client;
    if (!JoinOrMake(client, address, "viivaruutu", keepSeat)) return 1;
    pc::SetMode(pc::kModeGraphics);
    clicksTo = &client;
    pc::AddTypist(&kClicks);
    std::uint64_t shown = 0;
    bool textShown = false;
    std::string title;
    while (client.Open()) {
        client.Poll(std::chrono::milliseconds(0));
        if (client.Graphics() && client.Pictures() != shown) {
            pc::PutCopy(client.Screen());
            shown = client.Pictures();
        } else if (!client.Graphics() && !textShown) {
            ShowText(client.TextScreen());
            textShown = true;
        }
        if (const std::string now = Title(client); now != title) {
            const char* away = titleWords->away;
            if (title.find(away) == std::string::npos && now.find(away) != std::string::npos) {
                std::fputs("viivaruutu: the other player is away\n", stderr);
            }
            if (client.Reconnecting() && title.find(titleWords->reconnecting) == std::string::npos) {
                std::fprintf(stderr, "viivaruutu: connection lost (%s), reconnecting\n",
                             client.DroppedBecause().c_str());
            }
            title = now;
            caption(title);
        }
        pc::WaitForRetrace();
        while (pc::KeyAvailable()) {
            const pc::BiosKey key = pc::ReadKey();
            client.SendKey(key.character, key.scan);
        }
    }
    pc::RemoveTypist(&kClicks);
    clicksTo = nullptr;
    if (!client.Graphics() && !textShown) ShowText(client.TextScreen());
    const auto& end = client.EndMessage();
    if (end && end->reason == EndReason::GameOver) return end->exitCode;
    std::fprintf(stderr, "viivaruutu: %s: %s\n", client.SeatLost() ? "the seat is lost" : "the match ended",
                 client.Ended().c_str());
    return 1;
}

}  // namespace net
