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

// The window's words in Finnish and in English: the title's and the status strip's.
struct Words {
    const char *room, *empty, *away, *left, *reconnecting, *playing, *cross, *nought;
};
constexpr Words kFinnish{"huone ",
                         "odotetaan toista pelaajaa",
                         "toinen pelaaja on poissa",
                         "toinen pelaaja lähti",
                         "yhdistetään uudelleen…",
                         "toinen pelaaja pelaa",
                         "Risti (pelaaja 1)",
                         "Nolla (pelaaja 2)"};
constexpr Words kEnglish{
    "room ",         "waiting for the other player", "the other player is away", "the other player left",
    "reconnecting…", "the other player is playing",  "Cross (player 1)",         "Nought (player 2)"};
const Words* words = &kFinnish;

// What is known of the other player (or of this one's connection): empty while both are playing.
std::string News(const Client& client) {
    if (client.Reconnecting()) return words->reconnecting;
    const int other = client.WelcomeMessage().seat == 1 ? 1 : 0;
    switch (client.SeatStates().seat[other]) {
        case SeatState::Empty:
            return words->empty;
        case SeatState::Away:
            return words->away;
        case SeatState::Left:
            return words->left;
        case SeatState::Here:
            break;
    }
    return "";
}

std::string Room(const Client& client) { return words->room + RoomText(client.WelcomeMessage().room).substr(0, 8); }

std::string Title(const Client& client) {
    const std::string news = News(client);
    return "Viivaruutu 2 - " + Room(client) + (news.empty() ? "" : " - " + news);
}

// The strip: which mark this player plays, the room, and the news, or that the other plays.
std::string Status(const Client& client) {
    const std::string news = News(client);
    return std::string(client.WelcomeMessage().seat == 1 ? words->cross : words->nought) + " · " + Room(client) +
           " · " + (news.empty() ? words->playing : news);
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

void SetTitleLanguage(bool english) { words = english ? &kEnglish : &kFinnish; }

int PlayAtThisScreen(const MatchAddress& address, const WindowHooks& hooks, std::chrono::milliseconds keepSeat) {
    Client client;
    if (!JoinOrMake(client, address, "viivaruutu", keepSeat)) return 1;
    if (!address.room) hooks.linkMade(RoomLink(address.host, address.port, client.WelcomeMessage().room));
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
            const char* away = words->away;
            if (title.find(away) == std::string::npos && now.find(away) != std::string::npos) {
                std::fputs("viivaruutu: the other player is away\n", stderr);
            }
            if (client.Reconnecting() && title.find(words->reconnecting) == std::string::npos) {
                std::fprintf(stderr, "viivaruutu: connection lost (%s), reconnecting\n",
                             client.DroppedBecause().c_str());
            }
            title = now;
            hooks.caption(title);
            hooks.status(Status(client));
        }
        pc::WaitForRetrace();
        while (pc::KeyAvailable()) {
            const pc::BiosKey key = pc::ReadKey();
            client.SendKey(key.character, key.scan);
        }
    }
    pc::RemoveTypist(&kClicks);
    clicksTo = nullptr;
    hooks.status("");
    if (!client.Graphics() && !textShown) ShowText(client.TextScreen());
    const auto& end = client.EndMessage();
    if (end && end->reason == EndReason::GameOver) return end->exitCode;
    std::fprintf(stderr, "viivaruutu: %s: %s\n", client.SeatLost() ? "the seat is lost" : "the match ended",
                 client.Ended().c_str());
    return 1;
}

}  // namespace net
