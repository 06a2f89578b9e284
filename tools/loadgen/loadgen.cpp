// viivaruutu-loadgen: many online matches at once through one server on this machine, two players each,
// every key checked. Each player types from its own random stream of arrows and Enter whenever the game
// waits for it (so the matches go on game after game), and times each key from sending to the first picture
// that shows the game has taken it. Loopback addresses only; it stops by itself after the given time.
// With --flood, another loopback address floods the server with connections while the matches play.
#include <arpa/inet.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

namespace {

using Clock = std::chrono::steady_clock;

const char kUsage[] =
    "usage: viivaruutu-loadgen --server ws://127.0.0.1:PORT/ [--matches N] [--seconds S] [--threads T]\n"
    "                          [--keys-per-second K] [--server-pid PID]\n"
    "                          [--flood A [--flood-from ADDRESS] [--flood-limits C,M]] [--stall K]\n"
    "  plays N matches at once for S seconds (loopback only), each player typing at most K keys a second\n"
    "  (10) whenever the game waits for it, and reports lost keys, failed matches,\n"
    "  key-to-picture delays, and with --server-pid the server's CPU time and its matches' memory\n"
    "  --flood A: once the matches are made, A connection attempts from ADDRESS (127.0.0.2), the matches\n"
    "  playing on until the flood is over; with --flood-limits it fails unless the server held at most C\n"
    "  connections of the address open at once and let it make M new matches\n"
    "  --stall K: in the last K matches the second player stops reading once it has joined, every other one\n"
    "  going silent and the rest typing on; reports when the first players are told it is away\n";

struct Options {
    net::MatchAddress address;
    int matches = 10;
    int seconds = 10;
    int threads = 4;
    int serverPid = 0;
    int keysPerSecond = 10;  // each player's typing speed at most: a quick person's
    loadgen::FloodOptions flood{.attempts = 0};
    int stall = 0;
};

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
    bool open = !arrived || p.client.Poll(std::chrono::milliseconds(0));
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
    for (std::size_t i = first; i < last; ++i) {
        if (players[i]->failed || players[i]->stall != Player::Stall::No) continue;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = i;
        (void)epoll_ctl(ready, EPOLL_CTL_ADD, players[i]->client.Descriptor(), &event);
    }
    std::vector<epoll_event> events(256);
    while (Clock::now() < deadline || flooding) {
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

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool haveServer = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--server") {
            std::string error;
            if (!net::ParseMatchAddress(value, options.address, error) || options.address.room) {
                std::fprintf(stderr, "viivaruutu-loadgen: bad server address %s\n", value.c_str());
                return 2;
            }
            if (!Loopback(options.address.host)) {
                std::fputs("viivaruutu-loadgen: only servers on this machine's loopback address\n", stderr);
                return 2;
            }
            haveServer = true;
        } else if (arg == "--matches") {
            options.matches = std::max(1, std::atoi(value.c_str()));
        } else if (arg == "--seconds") {
            options.seconds = std::clamp(std::atoi(value.c_str()), 1, 3600);
        } else if (arg == "--threads") {
            options.threads = std::clamp(std::atoi(value.c_str()), 1, 256);
        } else if (arg == "--keys-per-second") {
            options.keysPerSecond = std::clamp(std::atoi(value.c_str()), 1, 1000);
        } else if (arg == "--server-pid") {
            options.serverPid = std::atoi(value.c_str());
        } else if (arg == "--stall") {
            options.stall = std::max(0, std::atoi(value.c_str()));
        } else if (arg == "--flood") {
            options.flood.attempts = std::clamp(std::atoi(value.c_str()), 0, 1000000);
        } else if (arg == "--flood-from") {
            if (!LoopbackV4(value)) {
                std::fputs("viivaruutu-loadgen: the flood comes from a 127.x.x.x address\n", stderr);
                return 2;
            }
            options.flood.from = value;
        } else if (arg == "--flood-limits") {
            if (std::sscanf(value.c_str(), "%u,%u", &options.flood.connectionLimit, &options.flood.newMatchLimit) !=
                2) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!haveServer) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string host = options.address.host == "localhost" ? "127.0.0.1" : options.address.host;
    if (options.flood.attempts > 0 && !LoopbackV4(host)) {
        std::fputs("viivaruutu-loadgen: the flood needs the server on an IPv4 loopback address\n", stderr);
        return 2;
    }
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    // Each thread makes its own matches, keeping those it has made answered while it makes the rest (a
    // client left silent for long is rightly closed by the server), then plays them for the time given.
    std::vector<std::unique_ptr<Player>> players(static_cast<std::size_t>(options.matches) * 2);
    for (auto& p : players) p = std::make_unique<Player>();
    Totals totals;
    std::atomic<int> setUpFailures{0};
    const auto started = Clock::now();
    const double cpuBefore = options.serverPid > 0 ? CpuSeconds(options.serverPid) : 0;
    std::vector<std::thread> threads;
    std::atomic<int> madeTheirMatches{0};
    std::atomic<bool> flooding{options.flood.attempts > 0};
    FloodTiming floodTiming;
    const std::size_t matchesPerThread =
        (static_cast<std::size_t>(options.matches) + static_cast<std::size_t>(options.threads) - 1) /
        static_cast<std::size_t>(options.threads);
    for (std::size_t firstMatch = 0; firstMatch < static_cast<std::size_t>(options.matches);
         firstMatch += matchesPerThread) {
        const std::size_t lastMatch =
            std::min(static_cast<std::size_t>(options.matches), firstMatch + matchesPerThread);
        threads.emplace_back([&, firstMatch, lastMatch] {
            for (std::size_t m = firstMatch; m < lastMatch; ++m) {
                for (std::size_t seat = 0; seat < 2; ++seat) {
                    Player& p = *players[m * 2 + seat];
                    p.random.seed(static_cast<unsigned>(m * 2 + seat + 1));
                    net::MatchAddress address = options.address;
                    if (seat == 1) address.room = players[m * 2]->client.WelcomeMessage().room;
                    std::string error;
                    if (!p.client.Connect(address, net::SeatToken{}, std::chrono::seconds(10), error)) {
                        std::fprintf(stderr, "viivaruutu-loadgen: match %zu, player %zu: %s\n", m + 1, seat + 1,
                                     error.c_str());
                        ++setUpFailures;
                        p.failed = true;
                        p.why = error;
                        if (seat == 0) {
                            players[m * 2 + 1]->failed = true;
                            break;
                        }
                    } else if (seat == 1 && m + static_cast<std::size_t>(options.stall) >=
                                                static_cast<std::size_t>(options.matches)) {
                        // What arrives from now on stays in a small receive buffer, soon full.
                        const int small = 4096;
                        setsockopt(p.client.Descriptor(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
                        p.stall = (static_cast<std::size_t>(options.matches) - m) % 2 == 0 ? Player::Stall::Silent
                                                                                           : Player::Stall::Typing;
                        players[m * 2]->otherStalledSince = Clock::now();
                        players[m * 2]->otherStall = p.stall;
                    }
                }
                for (std::size_t k = firstMatch * 2; k < (m + 1) * 2; ++k) {
                    if (!players[k]->failed && players[k]->stall == Player::Stall::No) {
                        (void)players[k]->client.Poll(std::chrono::milliseconds(0));
                    }
                }
            }
            ++madeTheirMatches;
            const auto deadline = Clock::now() + std::chrono::seconds(options.seconds);
            Run(options, players, firstMatch * 2, lastMatch * 2, deadline, flooding, floodTiming, totals);
        });
    }
    loadgen::FloodFigures flood;
    if (flooding) {
        while (madeTheirMatches < static_cast<int>(threads.size())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Each player's first key leaves the title, which then fades out for a second and more: the flood
        // starts once the players type on the board, about two keys each.
        const auto typingBy = Clock::now() + std::chrono::seconds(10);
        while (floodTiming.typed < 2 * players.size() && Clock::now() < typingBy) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        floodTiming.start = Clock::now().time_since_epoch().count();
        flood = loadgen::Flood(host, options.address.port, options.flood);
        floodTiming.end = Clock::now().time_since_epoch().count();
        flooding = false;
    }
    for (std::thread& t : threads) t.join();
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();

    // The keys on their way when the time ran out are given a moment to be taken.
    std::uint64_t inFlight = 0, lost = 0;
    const auto settle = Clock::now() + std::chrono::seconds(2);
    for (auto& p : players) {
        while (!p->failed && p->stall == Player::Stall::No && p->client.Acknowledged() != p->client.LastSent() &&
               Clock::now() < settle) {
            if (!p->client.Poll(std::chrono::milliseconds(10))) break;
        }
        if (p->client.Acknowledged() != p->client.LastSent()) {
            ++inFlight;
            lost += p->client.LastSent() - p->client.Acknowledged();
        }
    }
    int failedMatches = 0;
    for (std::size_t i = 0; i < players.size(); i += 2) {
        if (players[i]->failed || players[i + 1]->failed) {
            ++failedMatches;
            std::fprintf(stderr, "viivaruutu-loadgen: match %zu failed: %s\n", i / 2 + 1,
                         (players[i]->failed ? players[i] : players[i + 1])->why.c_str());
        }
    }

    std::printf("matches: %d  seconds: %.1f (set-up and play)  set-up failures: %d\n", options.matches, wall,
                setUpFailures.load());
    std::printf("keys: sent %llu, taken %llu, lost %llu  pictures: %llu\n",
                static_cast<unsigned long long>(totals.sent), static_cast<unsigned long long>(totals.taken),
                static_cast<unsigned long long>(lost), static_cast<unsigned long long>(totals.pictures));
    std::vector<double>& d = totals.delaysMs;
    const double p50 = Percentile(d, 0.5), p99 = Percentile(d, 0.99), p999 = Percentile(d, 0.999);
    const double worst = d.empty() ? 0 : *std::max_element(d.begin(), d.end());
    std::printf("key to picture: p50 %.1f ms, p99 %.1f ms, p99.9 %.1f ms, max %.1f ms\n", p50, p99, p999, worst);
    if (options.serverPid > 0) {
        const double cpu = CpuSeconds(options.serverPid) - cpuBefore;
        long matchKiB = 0;
        int matchProcesses = 0;
        double matchCpu = 0;
        for (const int child : Children(options.serverPid)) {
            matchKiB += PssKiB(child);
            matchCpu += CpuSeconds(child);
            ++matchProcesses;
        }
        std::printf("server: %.2f CPU s over %.1f s (%.0f%% of a core), %ld KiB\n", cpu, wall, 100 * cpu / wall,
                    PssKiB(options.serverPid));
        const double own = CpuSeconds(static_cast<int>(getpid()));
        std::printf("load generator: %.2f CPU s (%.0f%% of a core)\n", own, 100 * own / wall);
        std::printf("matches: %d processes, %.0f KiB each (PSS), %.1f CPU s in all since they started\n",
                    matchProcesses, matchProcesses ? static_cast<double>(matchKiB) / matchProcesses : 0.0, matchCpu);
    }
    for (const auto kind : {Player::Stall::Silent, Player::Stall::Typing}) {
        int stalled = 0;
        std::vector<double> told;
        for (const auto& p : players) {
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
    for (auto& p : players) {
        if (p->stall == Player::Stall::No) p->client.Leave();
    }
    bool ok = failedMatches == 0 && lost == 0 && setUpFailures == 0;
    if (options.flood.attempts > 0) {
        std::fputs(loadgen::Describe(flood, options.flood).c_str(), stdout);
        std::vector<double>& f = totals.floodDelaysMs;
        std::printf("keys typed during the flood and taken: %zu, key to picture p50 %.1f ms, p99 %.1f ms\n", f.size(),
                    Percentile(f, 0.5), Percentile(f, 0.99));
        std::string why;
        if (!loadgen::FloodHeld(flood, options.flood, why)) {
            std::printf("flood: %s\n", why.c_str());
            ok = false;
        }
    }
    std::printf("%s: %d failed matches, %llu lost keys\n", ok ? "ok" : "FAILED", failedMatches,
                static_cast<unsigned long long>(lost));
    return ok ? 0 : 1;
}
