// The match backend: a real retrace clock, keys fed from the players' queue one at a time as the game
// looks for them (so that whose key counts is decided when it is read), pictures sent as changes. A click
// waits in the same queue, and its keys are fed as the keys sent are.
#include "platform/match/match_host.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <optional>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include <string>

#include "formats/recording.h"
#include "net/match_link.h"
#include "net/protocol.h"
#include "net/screen_copy.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/key_queue.h"
#include "platform/process.h"
#include "platform/retrace_clock.h"
#include "platform/system_clock.h"
#include "platform/vga.h"
#include "platform/vga_copy.h"

namespace match {
namespace {

using pc::kNsPerMs;
using pc::MonotonicNs;

struct Seat {
    bool connected = false;
    bool credit = false;     // the last picture has gone out
    net::ScreenCopy sent{};  // what the player's copy holds
    std::uint8_t flagsSent = 0;
    std::uint32_t acknowledged = 0;  // the last key of this player the game has taken
    std::uint32_t acknowledgedSent = 0;
    std::uint64_t checkedAt = ~0ull;  // the game step at which the copy was found up to date
    std::uint64_t textSent = 0;
};

struct Point {
    int x, y;
    bool tap;
};

// A key a player sent or the pointer typed for it, or a click.
struct Typed {
    int seat;
    std::uint32_t sequence;
    pc::BiosKey key;
    std::optional<Point> click;
};

Settings settings;
KeyRule keyRule = nullptr;
WaitRule waitRule = nullptr;
PointerRules pointer{};
ReaderRules reader{};
pc::RetraceClock retraceClock;
std::int64_t lastKeyAt = 0;

Seat seats[2];
std::deque<Typed> typed;                 // keys the players sent, in the order they came
std::optional<Typed> inBuffer;           // the one key fed into the keyboard buffer, until the game reads it
std::uint32_t walkSequence[2] = {0, 0};  // the click whose walk each seat's pointer is typing

// Counts the game's waits: the screen may have changed only when this has moved on.
std::uint64_t gameStep = 0;
net::ScreenCopy screen{};

// The stored keys: the last one sent to be stored and the last one the server said is; while a stored match
// is replayed, the screen each of its keys met and how many of them have been checked.
std::uint32_t keysLogged = 0;
std::uint32_t keysStored = 0;
std::optional<std::string> stepToLog;
bool replaying = false;
std::vector<std::uint32_t> replayChecks;
std::size_t replayChecked = 0;

std::vector<std::vector<net::TextCell>> textLines;
std::vector<net::TextCell> textLine;
std::uint8_t textColour = 7;
std::uint64_t textVersion = 0;

// The server is gone: nobody can see the match any more.
[[noreturn]] void LinkLost() { std::_Exit(1); }

void Send(const std::vector<std::uint8_t>& datagram) {
    for (;;) {
        const ssize_t n = ::send(settings.linkFd, datagram.data(), datagram.size(), MSG_NOSIGNAL);
        if (n >= 0) return;
        if (errno != EINTR) LinkLost();
    }
}

void SendToSeat(int index, const net::ServerMessage& message) {
    Send(net::EncodeForSeat(index + 1, net::Encode(message)));
}

bool WaitsFor(int index) {
    if (inBuffer || pc::KeyQueueSize() > 0 || pointer.walking(index + 1)) return false;
    for (const Typed& t : typed) {
        if (t.seat == index + 1) return false;
    }
    return waitRule(index + 1);
}

net::Text CurrentText() {
    net::Text text;
    text.lines = textLines;
    if (!textLine.empty()) text.lines.push_back(textLine);
    return text;
}

void SendText() {
    for (int i = 0; i < 2; ++i) {
        Seat& seat = seats[i];
        if (!seat.connected || seat.textSent == textVersion) continue;
        SendToSeat(i, CurrentText());
        seat.textSent = textVersion;
    }
}

// Each connected player whose last picture has gone out gets the screen as it is now, if it changed.
void SendPictures() {
    if (pc::VgaMode() == pc::kModeText) {
        SendText();
        return;
    }
    bool captured = false;
    for (int i = 0; i < 2; ++i) {
        Seat& seat = seats[i];
        if (!seat.connected || !seat.credit) continue;
        const std::uint8_t flags = WaitsFor(i) ? net::kPictureWaitingForYou : 0;
        const bool newsOnly = flags != seat.flagsSent || seat.acknowledged != seat.acknowledgedSent;
        if (seat.checkedAt == gameStep && !newsOnly) continue;
        if (!captured) {
            pc::TakePicture(screen);
            pc::TakeDac(screen);
            captured = true;
        }
        bool deflated = false;
        std::vector<std::uint8_t> changes = net::MakeChanges(seat.sent, screen, deflated);
        seat.checkedAt = gameStep;
        if (changes.empty() && !newsOnly) continue;
        net::Picture picture;
        picture.flags = static_cast<std::uint8_t>(flags | (deflated ? net::kPictureDeflated : 0));
        picture.acknowledged = seat.acknowledged;
        picture.changes = std::move(changes);
        SendToSeat(i, picture);
        seat.sent = screen;
        seat.flagsSent = flags;
        seat.acknowledgedSent = seat.acknowledged;
        seat.credit = false;
    }
}

void Handle(std::span<const std::uint8_t> datagram) {
    const auto news = net::DecodeToMatch(datagram);
    if (!news) return;
    Seat& seat = seats[news->seat - 1];
    switch (news->news) {
        case net::SeatNews::Join: {
            // A player who comes back gets a whole picture, and still hears which of its keys the game has
            // taken: it numbers its keys on from the last the server had.
            const std::uint32_t acknowledged = seat.acknowledged;
            seat = Seat{};
            seat.acknowledged = acknowledged;
            seat.connected = true;
            seat.credit = true;
            break;
        }
        case net::SeatNews::Away:
            seat.connected = false;
            seat.credit = false;
            break;
        case net::SeatNews::Credit:
            seat.credit = true;
            break;
        case net::SeatNews::Key:
            typed.push_back({news->seat, news->key.sequence, {news->key.character, news->key.scan}, std::nullopt});
            lastKeyAt = MonotonicNs();
            break;
        case net::SeatNews::Click:
            typed.push_back(
                {news->seat, news->click.sequence, {}, Point{news->click.x, news->click.y, news->click.tap}});
            lastKeyAt = MonotonicNs();
            break;
        case net::SeatNews::Stored:
            keysStored = news->stored;
            break;
    }
}

// Takes every datagram waiting on the link.
void ReadLink() {
    static std::uint8_t buffer[512];
    for (;;) {
        const ssize_t n = ::recv(settings.linkFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            Handle({buffer, static_cast<std::size_t>(n)});
        } else if (n == 0) {
            LinkLost();
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        } else if (errno != EINTR) {
            LinkLost();
        }
    }
}

void CheckIdle() {
    if (MonotonicNs() - lastKeyAt < static_cast<std::int64_t>(settings.idleMs) * kNsPerMs) return;
    Send(net::EncodeIdle());
    std::exit(0);
}

// Both players hear what the screen reader says of this wait of the game's (a wait may poll the link often).
void Announce() {
    static std::uint64_t announcedAt = ~0ull;
    if (announcedAt == gameStep) return;
    announcedAt = gameStep;
    const std::string said = reader.news();
    if (said.empty()) return;
    for (int i = 0; i < 2; ++i) {
        if (seats[i].connected) SendToSeat(i, net::Say{said});
    }
}

// L, which the game ignores on the board, also reads the cursor's cell to the player who typed it.
void ReadCursorFor(const Typed& t) {
    if (t.click || (t.key.character != 'l' && t.key.character != 'L')) return;
    const std::string said = reader.cursor();
    if (!said.empty() && seats[t.seat - 1].connected) SendToSeat(t.seat - 1, net::Say{said});
}

// Sends what is due, then waits for the link until the deadline; returns early when something came.
void WaitUntil(std::int64_t deadline) {
    Announce();
    SendPictures();
    CheckIdle();
    const std::int64_t left = deadline - MonotonicNs();
    if (left > 0) {
        pollfd p{settings.linkFd, POLLIN, 0};
        const timespec ts{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        if (ppoll(&p, 1, &ts, nullptr) <= 0) return;
    }
    ReadLink();
}

void Acknowledge(const Typed& t) { seats[t.seat - 1].acknowledged = t.sequence; }

// The next key of a walk under way, before anything its seat sent after the click.
std::optional<Typed> WalkStep() {
    for (int seat = 1; seat <= 2; ++seat) {
        if (!pointer.walking(seat)) continue;
        Typed walked{seat, walkSequence[seat - 1], {}, std::nullopt};
        if (const auto key = pointer.step(seat)) {
            walked.key = *key;
            return walked;
        }
        // Ended without a key of its own (the board no longer waits for the seat): the click is taken.
        Acknowledge(walked);
    }
    return std::nullopt;
}

// Puts the next key that counts into the empty keyboard buffer; keys that do not count are dropped. A click
// at the front is given to the pointer: its key at once, or its walk's keys from here on.
void Feed() {
    if (inBuffer || pc::KeyQueueSize() > 0) return;
    for (;;) {
        std::optional<Typed> next = WalkStep();
        if (!next) {
            if (typed.empty()) return;
            next = typed.front();
            typed.pop_front();
        }
        Typed t = *next;
        if (t.click) {
            const auto key = pointer.click(t.seat, t.click->x, t.click->y, t.click->tap);
            walkSequence[t.seat - 1] = t.sequence;
            if (!key) {
                // A click that types nothing now is taken; a walk's keys are taken as they are read.
                if (!pointer.walking(t.seat)) Acknowledge(t);
                continue;
            }
            t.key = *key;
            t.click.reset();
        }
        ReadCursorFor(t);
        if (keyRule(t.seat, t.key)) {
            (void)pc::KeyQueuePush(t.key);
            inBuffer = t;
            return;
        }
        Acknowledge(t);
    }
}

// What the game sees of the screen where a key comes in: the same in a replay as it was when the key came.
std::uint32_t ScreenCheck() {
    pc::TakePicture(screen);
    pc::TakeDac(screen);
    return static_cast<std::uint32_t>(crc32(0, screen.data(), static_cast<uInt>(screen.size())));
}

void OnStep(std::string_view step) { stepToLog = std::string(step); }

// The key the game has just been given is stored before the game may see it: should the match be lost from
// here on, the key is in its log, and a key the player was told had been taken is never lost.
void StoreKeyFed() {
    if (!stepToLog) return;
    net::LoggedKey key;
    key.index = ++keysLogged;
    key.seat = inBuffer ? inBuffer->seat : 1;
    key.sequence = inBuffer ? inBuffer->sequence : 0;
    key.check = ScreenCheck();
    key.step = *stepToLog;
    Send(net::EncodeLogged(key));
    stepToLog.reset();
    while (keysStored < keysLogged) {
        pollfd p{settings.linkFd, POLLIN, 0};
        if (ppoll(&p, 1, nullptr, nullptr) < 0 && errno != EINTR) LinkLost();
        ReadLink();
    }
}

// From the end of the replay the game runs on the real clock, and its keys come from the players.
void EndReplay() {
    replaying = false;
    if (settings.logKeys) formats::PlaybackThenRecord(OnStep);
    retraceClock.zeroNs = MonotonicNs();
    lastKeyAt = retraceClock.zeroNs;
}

// While replaying, each key the game sees must meet the screen it met when it was stored; one that does not
// means this version plays a different game from those keys, which must not go on as the same match. A key
// met its screen where it was fed into the empty buffer, so it is checked where the game first finds it at
// the head of the buffer: a key that came in the same millisecond as the one before is typed with it, and
// met its screen only once the game had read that one. Each stored step is one key.
void CheckReplay() {
    if (!replaying) return;
    const std::size_t typedSteps = formats::PlaybackStepsTyped();
    const std::size_t waiting = pc::KeyQueueSize();
    if (waiting > 0 && waiting <= typedSteps && typedSteps - waiting >= replayChecked &&
        typedSteps - waiting < replayChecks.size()) {
        const std::size_t head = typedSteps - waiting;
        if (replayChecks[head] != ScreenCheck()) {
            Send(net::EncodeDiverged());
            std::_Exit(1);
        }
        replayChecked = head + 1;
    }
    if (formats::PlaybackTypedAll()) EndReplay();
}

// Reads the stored keys and starts playing them; the match is told of its own log's length.
void StartReplay() {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(settings.replayFd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(settings.replayFd);
    std::string script;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() < 10 || line[8] != ' ') continue;
        replayChecks.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(0, 8), nullptr, 16)));
        script += line.substr(9) + "\n";
    }
    std::string badToken, reason;
    if (!formats::PlaybackStart(script, badToken, reason)) {
        Send(net::EncodeDiverged());
        std::_Exit(1);
    }
    keysLogged = keysStored = static_cast<std::uint32_t>(replayChecks.size());
    replaying = true;
    CheckReplay();
}

}  // namespace

void Start(const Settings& s, KeyRule keys, WaitRule waits, const PointerRules& clicks, const ReaderRules& words) {
    settings = s;
    keyRule = keys;
    waitRule = waits;
    pointer = clicks;
    reader = words;
    int size = 1 << 20;
    (void)setsockopt(settings.linkFd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    retraceClock.zeroNs = MonotonicNs();
    lastKeyAt = retraceClock.zeroNs;
    pc::KeyQueueClear();
    pc::VgaResetForMode(pc::kModeText);
    if (settings.replayFd >= 0) {
        for (int i = 0; i < 2; ++i) seats[i].acknowledged = settings.taken[i];
        StartReplay();
    } else if (settings.logKeys) {
        formats::RecordingStartTo(OnStep);
    }
}

}  // namespace match

namespace pc {

using namespace match;

void SetMode(std::uint8_t mode) {
    VgaResetForMode(mode);
    if (mode == kModeText) {
        textLines.clear();
        textLine.clear();
        ++textVersion;
    }
}

// A system that falls behind skips ticks: the next tick is always counted from now. A replay passes no real
// time at all.
void WaitForRetrace() {
    ++gameStep;
    if (!replaying) {
        const std::int64_t deadline = retraceClock.TickStart(retraceClock.TickAt(MonotonicNs()) + 1);
        while (MonotonicNs() < deadline) WaitUntil(deadline);
    }
    formats::RecordingRetrace();
}

void Delay(std::uint16_t ms) {
    ++gameStep;
    if (!replaying) {
        const std::int64_t deadline = MonotonicNs() + ms * kNsPerMs;
        while (MonotonicNs() < deadline) WaitUntil(deadline);
    }
    formats::RecordingDelay(ms);
}

TimeOfDay Now() { return formats::RecordedTimeOfDay(settings.fixedTime ? settings.time : LocalTimeOfDay()); }

// A key the game has seen waiting counts as taken: a screen that ends at a key may leave it in the buffer
// for a later flush, but its answer to the key starts now.
bool KeyAvailable() {
    if (replaying) {
        formats::RecordingKeyTest();
        CheckReplay();
        return KeyQueueSize() > 0;
    }
    ReadLink();
    if (formats::RecordingTypesHere()) Feed();
    formats::RecordingKeyTest();
    StoreKeyFed();
    if (inBuffer) Acknowledge(*inBuffer);
    return KeyQueueSize() > 0;
}

BiosKey ReadKey() {
    ++gameStep;
    formats::RecordingKeyReadStarts();
    CheckReplay();
    while (replaying && KeyQueueSize() == 0) {
        const std::int64_t wait = formats::PlaybackWaitBeforeNextKey();
        if (wait < 0) {
            EndReplay();
            break;
        }
        formats::RecordingKeyReadWaited(wait);
        CheckReplay();
    }
    const std::int64_t start = MonotonicNs();
    for (;;) {
        ReadLink();
        Feed();
        if (KeyQueueSize() > 0) break;
        WaitUntil(MonotonicNs() + 100 * kNsPerMs);
    }
    if (!replaying) {
        formats::RecordingKeyReadWaited(MonotonicNs() - start);
        StoreKeyFed();
    }
    BiosKey key{};
    (void)KeyQueuePop(key);
    if (inBuffer) {
        Acknowledge(*inBuffer);
        inBuffer.reset();
    }
    return key;
}

void ConsoleColour(std::uint8_t colour) { textColour = colour & 15; }

void ConsoleWrite(const std::uint8_t* chars, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) textLine.push_back({textColour, chars[i]});
    ++textVersion;
}

void ConsoleNewLine() {
    textLines.push_back(std::move(textLine));
    textLine.clear();
    ++textVersion;
}

void Exit(int code) {
    SendText();
    Send(net::EncodeExit(static_cast<std::uint8_t>(code & 0xFF)));
    std::exit(code);
}

}  // namespace pc
