// The script's steps against the server's answers: each picture says whether the game waits for this
// player and which of its keys the game has taken.
#include "net/script_player.h"

#include <chrono>
#include <cstdio>

#include "formats/png_file.h"
#include "net/client.h"
#include "platform/terminal.h"
#include "platform/vga.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

class Player {
  public:
    explicit Player(std::string shotDir) : shotDir_(std::move(shotDir)) {}

    int Run(const MatchAddress& address, const std::vector<formats::ScriptStep>& steps,
            std::chrono::milliseconds keepSeat);

  private:
    // Waits until the step is due; false when the match ended first.
    bool WaitFor(const formats::ScriptStep& step);
    // Handles what arrives for up to timeout, saying on stderr when the connection drops and when it is back.
    void Poll(std::chrono::milliseconds timeout);
    void Shot();
    int Finish();

    Client client_;
    std::string shotDir_;
    int shots_ = 0;
    Clock::time_point lastTyped_ = Clock::now();
    bool reconnecting_ = false;
};

void Player::Poll(std::chrono::milliseconds timeout) {
    client_.Poll(timeout);
    if (client_.Reconnecting() == reconnecting_) return;
    reconnecting_ = client_.Reconnecting();
    if (reconnecting_) {
        std::fprintf(stderr, "viivaruutu-headless: connection lost (%s), reconnecting\n",
                     client_.DroppedBecause().c_str());
    } else if (client_.Open()) {
        std::fprintf(stderr, "viivaruutu-headless: back in seat %d after %lld ms\n", client_.WelcomeMessage().seat,
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::milliseconds>(client_.LastReturnTook()).count()));
    }
}

void Player::Shot() {
    if (shotDir_.empty()) return;
    static std::uint8_t rgb[kVideoBytes * 3];
    const ScreenCopy& screen = client_.Screen();
    for (std::size_t i = 0; i < kVideoBytes; ++i) {
        const std::uint8_t* entry = screen.data() + kVideoBytes + screen[i] * 3;
        for (int c = 0; c < 3; ++c) rgb[i * 3 + static_cast<std::size_t>(c)] = pc::Expand6To8(entry[c]);
    }
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%04d.png", shotDir_.c_str(), ++shots_);
    if (!formats::WritePng(path, rgb, pc::kScreenWidth, pc::kScreenHeight)) {
        std::fprintf(stderr, "cannot write %s\n", path);
    }
}

bool Player::WaitFor(const formats::ScriptStep& step) {
    const auto due = lastTyped_ + std::chrono::milliseconds(step.waitMs);
    for (;;) {
        if (!client_.Open()) return false;
        if (step.timed) {
            const auto now = Clock::now();
            if (now >= due) return true;
            Poll(std::chrono::duration_cast<std::chrono::milliseconds>(due - now) + std::chrono::milliseconds(1));
        } else {
            if (client_.WaitingForMe() && client_.Acknowledged() == client_.LastSent()) return true;
            Poll(std::chrono::milliseconds(1000));
        }
    }
}

// The match has ended: the last picture, the text screen, and the game's exit code.
int Player::Finish() {
    Shot();
    if (!client_.Graphics()) {
        for (const auto& line : client_.TextScreen().lines) {
            for (const TextCell& cell : line) {
                pc::TerminalColour(cell.colour);
                pc::TerminalWrite(&cell.character, 1);
            }
            pc::TerminalNewLine();
        }
        pc::TerminalRestore();
    }
    const auto& end = client_.EndMessage();
    if (end && end->reason == EndReason::GameOver) return end->exitCode;
    std::fprintf(stderr, "viivaruutu-headless: %s: %s\n", client_.SeatLost() ? "the seat is lost" : "the match ended",
                 client_.Ended().c_str());
    return 1;
}

int Player::Run(const MatchAddress& address, const std::vector<formats::ScriptStep>& steps,
                std::chrono::milliseconds keepSeat) {
    if (!JoinOrMake(client_, address, "viivaruutu-headless", keepSeat)) return 1;
    for (const formats::ScriptStep& step : steps) {
        if (!WaitFor(step)) return Finish();
        if (step.IsEnd()) break;
        Shot();
        if (step.click) client_.SendClick(step.click->x, step.click->y);
        for (const pc::BiosKey& key : step.keys) client_.SendKey(key.character, key.scan);
        Poll(std::chrono::milliseconds(0));
        lastTyped_ = Clock::now();
    }
    // The keys typed while the connection was down reach the game before the seat is given up.
    while (client_.Open() && client_.Reconnecting()) Poll(std::chrono::milliseconds(1000));
    if (!client_.Open()) return Finish();
    Shot();
    client_.Leave();
    return 0;
}

}  // namespace

int PlayScript(const MatchAddress& address, const std::vector<formats::ScriptStep>& steps, const std::string& shotDir,
               std::chrono::milliseconds keepSeat) {
    pc::TerminalConfigure(stdout, {true, true});
    Player player(shotDir);
    return player.Run(address, steps, keepSeat);
}

}  // namespace net
