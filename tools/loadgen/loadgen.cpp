// viivaruutu-loadgen: many online matches at once through one server on this machine, two players each,
// every key checked. Each player types from its own random stream of arrows and Enter whenever the game
// waits for it (so the matches go on game after game), and times each key from sending to the first picture
// that shows the game has taken it. Loopback addresses only; it stops by itself after the given time.
// With --flood, another loopback address floods the server with connections while the matches play; with
// --cut, some players have their connection cut mid-match and come back to their seats by themselves; with
// --come-back, every player comes back by itself when the server goes away and is started again.
#include <arpa/inet.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "flood.h"
#include "net/client.h"
#include "net/match_address.h"
#include "settings/command_line.h"
#include "settings/files.h"
#include "settings/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    net::MatchAddress address;
    int matches = 10;
    int seconds = 10;
    int threads = 4;
    int serverPid = 0;
    int keysPerSecond = 10;  // each player's typing speed at most: a quick person's
    loadgen::FloodOptions flood{.attempts = 0};
    int stall = 0;
    int cut = 0;
    int comeBack = 0;  // seconds every player keeps trying to get back to its seat; 0: it does not
};

// Set by SIGUSR1: the matches stop playing now, as at the end of their time, so that a run of faults of
// unknown length can end when its faults are over.
std::atomic<bool> stopNow{false};

// One player: a client and its stream of keys.
struct Player {
    net::Client client;
    std::mt19937 random;
    std::vector<Clock::time_point> sentAt;  // by sequence number
    Clock::time_point nextKey{};
    bool failed = false;
    std::string why;
    // Reads nothing once it has joined, as a client that hangs: silent, or still typing.
    enum class Stall { No, Silent, Typing } stall = Stall::No;
    // On the other player of a stalled one: since when the other reads nothing, and when it was told the
    // other is away, in seconds from then.
    std::optional<Clock::time_point> otherStalledSince;
    Stall otherStall = Stall::No;
    std::optional<double> toldAwayAfter;
    // A player whose connection is cut once, at this time: every other one just after a key has gone out,
    // before the picture that takes it.
    std::optional<Clock::time_point> cutAt;
    bool cutAfterKey = false;
    bool wasCut = false;
    // Each time the client was given its seat back: when its connection dropped, and when it was back.
    struct Return {
        Clock::time_point dropped, back;
    };
    std::vector<Return> returns;
    // The socket in the epoll set, and the client's returns when it was put there.
    int watched = -1;
    std::uint64_t watchedReturns = 0;
};

// When the flood ran, for the keys sent meanwhile (open-ended while it runs, empty without one), and the
// keys typed so far, which it waits on.
struct FloodTiming {
    static constexpr Clock::rep kNever = std::numeric_limits<Clock::rep>::max();
    std::atomic<Clock::rep> start{kNever}, end{kNever};
    std::atomic<std::uint64_t> typed{0};
    bool During(Clock::time_point t) const {
        const Clock::rep at = t.time_since_epoch().count();
        return at >= start && at < end;
    }
};

struct Totals {
    std::mutex lock;
    std::vector<double> delaysMs;
    std::vector<double> floodDelaysMs;  // of the keys sent during the flood
    std::uint64_t sent = 0, taken = 0, pictures = 0;
    int failedMatches = 0;
    std::vector<std::string> failures;
};

std::uint8_t NextScan(std::mt19937& random, std::uint8_t& character) {
    // Mostly cursor moves, one Enter in four: marks go down, lines get made, games end.
    static const std::uint8_t kArrows[] = {72, 80, 75, 77};
    if (random() % 4 == 0) {
        character = 13;
        return 28;
    }
    character = 0;
    return kArrows[random() % 4];
}

// A stalled player still types, a key every 100 ms, written straight to its socket as a WebSocket frame so
// that nothing of what has arrived is read.
void SendUnread(Player& p) {
    const auto now = Clock::now();
    if (now < p.nextKey) return;
    p.nextKey = now + std::chrono::milliseconds(100);
    const std::vector<std::uint8_t> key =
        net::Encode(net::ClientMessage{net::Key{static_cast<std::uint32_t>(p.random()), 0, 72}});
    std::vector<std::uint8_t> frame = {0x82, static_cast<std::uint8_t>(0x80 | key.size()), 0x11, 0x22, 0x33, 0x44};
    for (std::size_t i = 0; i < key.size(); ++i) frame.push_back(static_cast<std::uint8_t>(key[i] ^ frame[2 + i % 4]));
    (void)!send(p.client.Descriptor(), frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Cuts the player's connection as a network that goes away would: the client sees it end, the server sees
// it close, and the client makes it again by itself.
void Cut(Player& p) {
    p.cutAt.reset();
    p.wasCut = true;
    (void)shutdown(p.client.Descriptor(), SHUT_RDWR);
}

// Handles what has arrived for one player: times the keys the game has taken since, and types the next key
// when the game waits for it and its time has come. Every Poll may bring the news that a key was taken, the
// one that writes a key as well, so the keys taken are counted after all of them.
void Serve(const Options& options, Player& p, std::vector<double>& delays, std::uint64_t& sent, std::uint64_t& taken,
           FloodTiming& flood, std::vector<double>& floodDelays, bool arrived) {
    if (p.failed) return;
    if (p.stall != Player::Stall::No) {
        if (p.stall == Player::Stall::Typing) SendUnread(p);
        return;
    }
    const std::uint32_t before = p.client.Acknowledged();
    // A client making its connection again has timers to run whether or not its socket has news.
    bool open = (!arrived && !p.client.Reconnecting()) || p.client.Poll(std::chrono::milliseconds(0));
    if (p.client.Returns() > p.returns.size()) {
        const auto now = Clock::now();
        p.returns.push_back({now - p.client.LastReturnTook(), now});
    }
    if (open && p.cutAt && !p.cutAfterKey && Clock::now() >= *p.cutAt) Cut(p);
    if (open && Clock::now() >= p.nextKey && p.client.WaitingForMe() &&
        p.client.Acknowledged() == p.client.LastSent()) {
        p.nextKey = Clock::now() + std::chrono::microseconds(1000000 / options.keysPerSecond);
        std::uint8_t character = 0;
        const std::uint8_t scan = NextScan(p.random, character);
        const std::uint32_t s = p.client.SendKey(character, scan);
        if (p.sentAt.size() <= s) p.sentAt.resize(s + 1);
        p.sentAt[s] = Clock::now();
        ++sent;
        ++flood.typed;
        open = p.client.Poll(std::chrono::milliseconds(0));  // writes the key
        if (open && p.cutAt && p.cutAfterKey && Clock::now() >= *p.cutAt) Cut(p);
    }
    const auto now = Clock::now();
    for (std::uint32_t s = before + 1; s <= p.client.Acknowledged() && s < p.sentAt.size(); ++s) {
        delays.push_back(std::chrono::duration<double, std::milli>(now - p.sentAt[s]).count());
        if (flood.During(p.sentAt[s])) floodDelays.push_back(delays.back());
        ++taken;
    }
    if (p.otherStalledSince && !p.toldAwayAfter && p.client.SeatStates().seat[1] == net::SeatState::Away) {
        p.toldAwayAfter = std::chrono::duration<double>(now - *p.otherStalledSince).count();
    }
    if (!open) {
        p.failed = true;
        p.why = p.client.Ended();
    }
}

// Plays the players of matches [first, last) until the deadline and, past it, while flooding holds. One epoll set tells
// which of them have something to read, so a thread serves hundreds of players without asking each one in turn.
void Run(const Options& options, std::vector<std::unique_ptr<Player>>& players, std::size_t first, std::size_t last,
         Clock::time_point deadline, const std::atomic<bool>& flooding, FloodTiming& flood, Totals& totals) {
    std::vector<double> delays, floodDelays;
    std::uint64_t sent = 0, taken = 0, pictures = 0;
    const int ready = epoll_create1(EPOLL_CLOEXEC);
    // A client that comes back has a socket of its own: the set follows it.
    const auto watch = [ready, &players](std::size_t i) {
        Player& p = *players[i];
        if (p.client.Descriptor() == p.watched && p.client.Returns() == p.watchedReturns) return;
        if (p.watched >= 0) (void)epoll_ctl(ready, EPOLL_CTL_DEL, p.watched, nullptr);
        p.watched = p.client.Descriptor();
        p.watchedReturns = p.client.Returns();
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = i;
        if (p.watched >= 0) (void)epoll_ctl(ready, EPOLL_CTL_ADD, p.watched, &event);
    };
    for (std::size_t i = first; i < last; ++i) {
        if (players[i]->failed || players[i]->stall != Player::Stall::No) continue;
        watch(i);
    }
    std::vector<epoll_event> events(256);
    while ((Clock::now() < deadline && !stopNow) || flooding) {
        // A millisecond at most between looks at whose key is due.
        const int n = epoll_wait(ready, events.data(), static_cast<int>(events.size()), 1);
        for (int e = 0; e < n; ++e) {
            Player& p = *players[static_cast<std::size_t>(events[static_cast<std::size_t>(e)].data.u64)];
            const bool wasFailed = p.failed;
            Serve(options, p, delays, sent, taken, flood, floodDelays, true);
            if (p.failed && !wasFailed) (void)epoll_ctl(ready, EPOLL_CTL_DEL, p.client.Descriptor(), nullptr);
        }
        for (std::size_t i = first; i < last; ++i) {
            Serve(options, *players[i], delays, sent, taken, flood, floodDelays, false);
            if (!players[i]->failed && players[i]->stall == Player::Stall::No) watch(i);
        }
    }
    ::close(ready);
    for (std::size_t i = first; i < last; ++i) pictures += players[i]->client.Pictures();
    std::lock_guard<std::mutex> hold(totals.lock);
    totals.delaysMs.insert(totals.delaysMs.end(), delays.begin(), delays.end());
    totals.floodDelaysMs.insert(totals.floodDelaysMs.end(), floodDelays.begin(), floodDelays.end());
    totals.sent += sent;
    totals.taken += taken;
    totals.pictures += pictures;
}

double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// CPU seconds the process has used (user and system).
double CpuSeconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoull(f);
        if (i == 15) stime = std::stoull(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Proportional set size in KiB of a process (its share of pages it shares with others).
long PssKiB(int pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
    }
    return 0;
}

// The processes whose parent is pid.
std::vector<int> Children(int pid) {
    std::vector<int> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* entry = readdir(proc)) {
        const int child = std::atoi(entry->d_name);
        if (child <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string state;
        int parent = 0;
        fields >> state >> parent;
        if (parent == pid) found.push_back(child);
    }
    closedir(proc);
    return found;
}

bool Loopback(const std::string& host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

// 127.0.0.0/8: any address of this machine's IPv4 loopback.
bool LoopbackV4(const std::string& host) {
    in_addr a{};
    return inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// The server's host as the flood reaches it.
std::string ServerHost(const Options& options) {
    return options.address.host == "localhost" ? "127.0.0.1" : options.address.host;
}

settings::Program LoadgenProgram(Options& options) {
    settings::Program program;
    program.name = "viivaruutu-loadgen";
    program.about =
        "Plays N matches at once through one server on this machine for S seconds, each player typing at most K\n"
        "keys a second whenever the game waits for it, and reports lost keys, failed matches, key-to-picture\n"
        "delays, and with --server-pid the server's CPU time and its matches' memory.";
    program.options = {
        {"server", "URL", "the server's ws://127.0.0.1:PORT/, on a loopback address",
         [&options](std::string_view value, std::string& reason) {
             std::string error;
             if (!net::ParseMatchAddress(std::string(value), options.address, error) || options.address.room) {
                 reason = "expects ws://127.0.0.1:PORT/, not '" + settings::Printable(value) + "'";
                 return false;
             }
             if (!Loopback(options.address.host)) {
                 reason = "only servers on this machine's loopback address";
                 return false;
             }
             return true;
         },
         true},
        settings::NumberOption("matches", "N", "matches at once (" + std::to_string(options.matches) + ")", 1, 1000000,
                               options.matches),
        settings::NumberOption("seconds", "S", "how long they play (" + std::to_string(options.seconds) + ")", 1, 3600,
                               options.seconds),
        settings::NumberOption("threads", "T", "threads playing them (" + std::to_string(options.threads) + ")", 1, 256,
                               options.threads),
        settings::NumberOption("keys-per-second", "K",
                               "each player's typing speed at most (" + std::to_string(options.keysPerSecond) + ")", 1,
                               1000, options.keysPerSecond),
        settings::NumberOption("server-pid", "PID", "the server's process, for its CPU time and its matches' memory", 1,
                               2147483647, options.serverPid),
        settings::NumberOption("flood", "A",
                               "once the matches are made, A connection attempts from the flood's address, the "
                               "matches playing on until the flood is over",
                               0, 1000000, options.flood.attempts),
        {"flood-from", "ADDRESS", "the flood's address (" + options.flood.from + ")",
         [&options](std::string_view value, std::string& reason) {
             if (!LoopbackV4(std::string(value))) {
                 reason = "the flood comes from a 127.x.x.x address, not '" + settings::Printable(value) + "'";
                 return false;
             }
             options.flood.from = std::string(value);
             return true;
         }},
        settings::ValueOption("flood-limits", "C,M",
                              "fail unless the server held at most C connections of the flood's address open at "
                              "once and let it make M new matches",
                              [&options](std::string_view value) {
                                  const std::size_t comma = value.find(',');
                                  std::uint64_t c = 0, m = 0;
                                  if (comma == std::string_view::npos ||
                                      !settings::ReadNumber(value.substr(0, comma), 0, 1000000, c) ||
                                      !settings::ReadNumber(value.substr(comma + 1), 0, 1000000, m)) {
                                      return false;
                                  }
                                  options.flood.connectionLimit = static_cast<unsigned>(c);
                                  options.flood.newMatchLimit = static_cast<unsigned>(m);
                                  return true;
                              }),
        settings::NumberOption("cut", "K",
                               "in the first K matches one player (the maker and the joiner in turn) has its "
                               "connection cut once, 1 to 3 s into the play, every other one just after a key has "
                               "gone out; reports how many came back to their seats and how soon",
                               0, 1000000, options.cut),
        settings::NumberOption("come-back", "S",
                               "every player whose connection drops (the server killed and started again on the "
                               "same address and database) comes back to its seat by itself within S seconds; "
                               "reports how many came back and how soon, each player and each match",
                               0, 3600, options.comeBack),
        settings::NumberOption("stall", "K",
                               "in the last K matches the second player stops reading once it has joined, every other "
                               "one going silent and the rest typing on; reports when the first players are told it "
                               "is away",
                               0, 1000000, options.stall),
    };
    program.check = [&options](std::string& reason) {
        if (options.flood.attempts == 0 || LoopbackV4(ServerHost(options))) return true;
        reason = "the flood needs the server on an IPv4 loopback address";
        return false;
    };
    return program;
}

// As many descriptors as the system lets this process have: two players a match.
void RaiseFileLimit() {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
}

// Everything the threads share while the matches are made and played.
struct Load {
    explicit Load(const Options& o)
        : options(o), players(static_cast<std::size_t>(o.matches) * 2), flooding(o.flood.attempts > 0) {
        for (auto& p : players) p = std::make_unique<Player>();
    }
    const Options& options;
    std::vector<std::unique_ptr<Player>> players;  // match m's at 2m and 2m + 1
    Totals totals;
    std::atomic<int> setUpFailures{0};
    std::atomic<int> madeTheirMatches{0};  // threads that have made all of theirs
    std::atomic<bool> flooding;
    FloodTiming floodTiming;
};

// Connects match m's two players: the first makes the match, the second joins it, and in the last --stall
// matches the second stops reading.
void MakeMatch(Load& load, std::size_t m) {
    const Options& options = load.options;
    for (std::size_t seat = 0; seat < 2; ++seat) {
        Player& p = *load.players[m * 2 + seat];
        p.random.seed(static_cast<unsigned>(m * 2 + seat + 1));
        net::MatchAddress address = options.address;
        if (seat == 1) address.room = load.players[m * 2]->client.WelcomeMessage().room;
        std::string error;
        if (options.comeBack > 0) p.client.KeepSeat(std::chrono::seconds(options.comeBack));
        if (!p.client.Connect(address, net::SeatToken{}, std::chrono::seconds(10), error)) {
            std::fprintf(stderr, "viivaruutu-loadgen: match %zu, player %zu: %s\n", m + 1, seat + 1, error.c_str());
            ++load.setUpFailures;
            p.failed = true;
            p.why = error;
            if (seat == 0) {
                load.players[m * 2 + 1]->failed = true;
                return;
            }
        } else if (m < static_cast<std::size_t>(options.cut) && seat == m % 2) {
            // Back in the seat within the time a person would wait, or the match counts as failed.
            p.client.KeepSeat(std::chrono::seconds(30));
            p.cutAt = Clock::now() + std::chrono::milliseconds(1000 + p.random() % 2000);
            p.cutAfterKey = m % 4 < 2;
        } else if (seat == 1 &&
                   m + static_cast<std::size_t>(options.stall) >= static_cast<std::size_t>(options.matches)) {
            // What arrives from now on stays in a small receive buffer, soon full.
            const int small = 4096;
            setsockopt(p.client.Descriptor(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            p.stall = (static_cast<std::size_t>(options.matches) - m) % 2 == 0 ? Player::Stall::Silent
                                                                               : Player::Stall::Typing;
            load.players[m * 2]->otherStalledSince = Clock::now();
            load.players[m * 2]->otherStall = p.stall;
        }
    }
}

// One thread's matches [first, last): it makes them, keeping those it has made answered while it makes the
// rest (a client left silent for long is rightly closed by the server), then plays them for the time given.
void MakeAndPlay(Load& load, std::size_t firstMatch, std::size_t lastMatch) {
    for (std::size_t m = firstMatch; m < lastMatch; ++m) {
        MakeMatch(load, m);
        for (std::size_t k = firstMatch * 2; k < (m + 1) * 2; ++k) {
            Player& p = *load.players[k];
            if (!p.failed && p.stall == Player::Stall::No) (void)p.client.Poll(std::chrono::milliseconds(0));
        }
    }
    ++load.madeTheirMatches;
    const auto deadline = Clock::now() + std::chrono::seconds(load.options.seconds);
    Run(load.options, load.players, firstMatch * 2, lastMatch * 2, deadline, load.flooding, load.floodTiming,
        load.totals);
}

// The flood, once every thread has made its matches and the players type on the board; the matches play on
// until it is over.
loadgen::FloodFigures FloodWhileTheyPlay(Load& load, std::size_t threads) {
    while (load.madeTheirMatches < static_cast<int>(threads)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Each player's first key leaves the title, which then fades out for a second and more: the flood
    // starts once the players type on the board, about two keys each.
    const auto typingBy = Clock::now() + std::chrono::seconds(10);
    while (load.floodTiming.typed < 2 * load.players.size() && Clock::now() < typingBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    load.floodTiming.start = Clock::now().time_since_epoch().count();
    const loadgen::FloodFigures flood =
        loadgen::Flood(ServerHost(load.options), load.options.address.port, load.options.flood);
    load.floodTiming.end = Clock::now().time_since_epoch().count();
    load.flooding = false;
    return flood;
}

// The keys on their way when the time ran out, given a moment to be taken (longer for players who come back,
// whose match may still be replaying its log); those still not taken are lost.
std::uint64_t LostKeys(Load& load) {
    std::uint64_t lost = 0;
    const auto settle = Clock::now() + std::chrono::seconds(load.options.comeBack > 0 ? 15 : 2);
    for (auto& p : load.players) {
        while (!p->failed && p->stall == Player::Stall::No && p->client.Acknowledged() != p->client.LastSent() &&
               Clock::now() < settle) {
            if (!p->client.Poll(std::chrono::milliseconds(10))) break;
        }
        lost += p->client.LastSent() - p->client.Acknowledged();
    }
    return lost;
}

// The matches one of whose players failed, each named on stderr.
int FailedMatches(const Load& load) {
    int failed = 0;
    for (std::size_t i = 0; i < load.players.size(); i += 2) {
        const Player& first = *load.players[i];
        const Player& second = *load.players[i + 1];
        if (first.failed || second.failed) {
            ++failed;
            std::fprintf(stderr, "viivaruutu-loadgen: match %zu failed: %s\n", i / 2 + 1,
                         (first.failed ? first : second).why.c_str());
        }
    }
    return failed;
}

void PrintKeys(Load& load, double wall, std::uint64_t lost) {
    Totals& totals = load.totals;
    std::printf("matches: %d  seconds: %.1f (set-up and play)  set-up failures: %d\n", load.options.matches, wall,
                load.setUpFailures.load());
    std::printf("keys: sent %llu, taken %llu, lost %llu  pictures: %llu\n",
                static_cast<unsigned long long>(totals.sent), static_cast<unsigned long long>(totals.taken),
                static_cast<unsigned long long>(lost), static_cast<unsigned long long>(totals.pictures));
    std::vector<double>& d = totals.delaysMs;
    const double p50 = Percentile(d, 0.5), p99 = Percentile(d, 0.99), p999 = Percentile(d, 0.999);
    const double worst = d.empty() ? 0 : *std::max_element(d.begin(), d.end());
    std::printf("key to picture: p50 %.1f ms, p99 %.1f ms, p99.9 %.1f ms, max %.1f ms\n", p50, p99, p999, worst);
}

// The server's CPU time since cpuBefore and its memory, this program's CPU time, and the matches' processes.
void PrintServer(int serverPid, double cpuBefore, double wall) {
    const double cpu = CpuSeconds(serverPid) - cpuBefore;
    long matchKiB = 0;
    int matchProcesses = 0;
    double matchCpu = 0;
    for (const int child : Children(serverPid)) {
        matchKiB += PssKiB(child);
        matchCpu += CpuSeconds(child);
        ++matchProcesses;
    }
    std::printf("server: %.2f CPU s over %.1f s (%.0f%% of a core), %ld KiB\n", cpu, wall, 100 * cpu / wall,
                PssKiB(serverPid));
    const double own = CpuSeconds(static_cast<int>(getpid()));
    std::printf("load generator: %.2f CPU s (%.0f%% of a core)\n", own, 100 * own / wall);
    std::printf("matches: %d processes, %.0f KiB each (PSS), %.1f CPU s in all since they started\n", matchProcesses,
                matchProcesses ? static_cast<double>(matchKiB) / matchProcesses : 0.0, matchCpu);
}

// The players whose connection was cut: how many came back to their seats, and how long that took.
void PrintCuts(Load& load) {
    int cut = 0;
    std::vector<double> took;
    for (const auto& p : load.players) {
        if (!p->wasCut) continue;
        ++cut;
        if (p->client.Returns() > 0) {
            took.push_back(std::chrono::duration<double, std::milli>(p->client.LastReturnTook()).count());
        }
    }
    if (cut == 0) return;
    const double most = took.empty() ? 0 : *std::max_element(took.begin(), took.end());
    const std::size_t back = took.size();
    std::printf("connections cut mid-match: %d, back in their seats: %zu, in p50 %.0f ms, p99 %.0f ms, max %.0f ms\n",
                cut, back, Percentile(took, 0.5), Percentile(took, 0.99), most);
}

// The players who come back by themselves after their server was killed and started again: each return, from
// the drop to back in the seat, and each match's, from its first player's drop to its second player back;
// false when a player was still away at the end.
bool PrintComebacks(const Load& load) {
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> players, matches;
    int away = 0;
    std::size_t fewest = std::numeric_limits<std::size_t>::max(), most = 0;
    for (std::size_t i = 0; i < load.players.size(); i += 2) {
        std::vector<Player::Return> both;
        for (std::size_t seat = 0; seat < 2; ++seat) {
            const Player& p = *load.players[i + seat];
            if (p.client.Welcomed() && (p.client.Reconnecting() || p.client.SeatLost())) ++away;
            for (const Player::Return& r : p.returns) {
                players.push_back(ms(r.back - r.dropped));
                both.push_back(r);
            }
        }
        // One fault drops both players at once: the drops within a second of the first are the same fault's.
        std::sort(both.begin(), both.end(), [](const auto& a, const auto& b) { return a.dropped < b.dropped; });
        std::size_t faults = 0;
        for (std::size_t k = 0; k < both.size(); ++faults) {
            const Clock::time_point first = both[k].dropped;
            Clock::time_point back = both[k].back;
            for (; k < both.size() && both[k].dropped - first < std::chrono::seconds(1); ++k) {
                back = std::max(back, both[k].back);
            }
            matches.push_back(ms(back - first));
        }
        fewest = std::min(fewest, faults);
        most = std::max(most, faults);
    }
    const auto largest = [](const std::vector<double>& v) {
        return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    };
    std::printf(
        "players back in their seats: %zu times, %d still away at the end; from the drop to back in the seat "
        "p50 %.0f ms, p99 %.0f ms, max %.0f ms\n",
        players.size(), away, Percentile(players, 0.5), Percentile(players, 0.99), largest(players));
    std::printf(
        "matches back with both players: %zu times, %zu to %zu a match; from the first drop to the second "
        "player back p50 %.0f ms, p99 %.0f ms, max %.0f ms\n",
        matches.size(), load.players.empty() ? 0 : fewest, most, Percentile(matches, 0.5), Percentile(matches, 0.99),
        largest(matches));
    return away == 0;
}

// For each kind of player who stopped reading: how many, and how soon the others were told they are away.
void PrintStalls(const Load& load) {
    for (const auto kind : {Player::Stall::Silent, Player::Stall::Typing}) {
        int stalled = 0;
        std::vector<double> told;
        for (const auto& p : load.players) {
            if (p->otherStall != kind) continue;
            ++stalled;
            if (p->toldAwayAfter) told.push_back(*p->toldAwayAfter);
        }
        if (stalled == 0) continue;
        std::sort(told.begin(), told.end());
        std::printf("players who stopped reading, %s: %d, the others told they are away: %zu",
                    kind == Player::Stall::Silent ? "silent" : "typing on", stalled, told.size());
        if (!told.empty()) std::printf(", after %.1f to %.1f s", told.front(), told.back());
        std::printf("\n");
    }
}

// The flood's figures and the keys typed meanwhile; false when the server's limits did not hold.
bool PrintFlood(Load& load, const loadgen::FloodFigures& flood) {
    std::fputs(loadgen::Describe(flood, load.options.flood).c_str(), stdout);
    std::vector<double>& f = load.totals.floodDelaysMs;
    std::printf("keys typed during the flood and taken: %zu, key to picture p50 %.1f ms, p99 %.1f ms\n", f.size(),
                Percentile(f, 0.5), Percentile(f, 0.99));
    std::string why;
    if (loadgen::FloodHeld(flood, load.options.flood, why)) return true;
    std::printf("flood: %s\n", why.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const settings::CommandLine line = settings::ReadCommandLine(argc, argv, LoadgenProgram(options));
    if (!settings::GoOn(line)) return line.exitCode;
    RaiseFileLimit();
    std::signal(SIGUSR1, [](int) { stopNow = true; });

    Load load(options);
    const auto started = Clock::now();
    const double cpuBefore = options.serverPid > 0 ? CpuSeconds(options.serverPid) : 0;
    const auto matches = static_cast<std::size_t>(options.matches);
    const std::size_t matchesPerThread =
        (matches + static_cast<std::size_t>(options.threads) - 1) / static_cast<std::size_t>(options.threads);
    std::vector<std::thread> threads;
    for (std::size_t first = 0; first < matches; first += matchesPerThread) {
        threads.emplace_back(MakeAndPlay, std::ref(load), first, std::min(matches, first + matchesPerThread));
    }
    loadgen::FloodFigures flood;
    if (load.flooding) flood = FloodWhileTheyPlay(load, threads.size());
    for (std::thread& t : threads) t.join();
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();

    const std::uint64_t lost = LostKeys(load);
    const int failedMatches = FailedMatches(load);
    PrintKeys(load, wall, lost);
    if (options.serverPid > 0) PrintServer(options.serverPid, cpuBefore, wall);
    PrintStalls(load);
    PrintCuts(load);
    const bool allBack = options.comeBack == 0 || PrintComebacks(load);
    for (auto& p : load.players) {
        if (p->stall == Player::Stall::No) p->client.Leave();
    }
    bool ok = failedMatches == 0 && lost == 0 && load.setUpFailures == 0 && allBack;
    if (options.flood.attempts > 0) ok = PrintFlood(load, flood) && ok;
    std::printf("%s: %d failed matches, %llu lost keys\n", ok ? "ok" : "FAILED", failedMatches,
                static_cast<unsigned long long>(lost));
    return ok ? 0 : 1;
}
