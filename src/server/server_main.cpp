// viivaruutu-server: the options, then the server.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/time_text.h"
#include "server/server.h"

namespace {

const char kUsage[] =
    "usage: viivaruutu-server [--listen HOST:PORT] [--web DIR] [options]\n"
    "Serves the Viivaruutu 2 web page and online matches over WebSocket (ws://HOST:PORT/ws).\n"
    "  --listen HOST:PORT                 address to listen on (default 127.0.0.1:8080; port 0 picks one)\n"
    "  --web DIR                          folder of the web page's files (default: no page)\n"
    "  --match-program FILE               the match process (default: viivaruutu-match beside this program)\n"
    "  --max-message BYTES                largest message from a client (256)\n"
    "  --max-keys-per-second N            keys a client may send a second, the rest are dropped (60)\n"
    "  --max-connections-per-address N    open connections from one address, a browser takes several (32)\n"
    "  --max-new-matches-per-address N    matches one address may make a minute (10)\n"
    "  --max-matches N                    matches at once (2000)\n"
    "  --handshake-timeout SECONDS        from connecting to the first message (10)\n"
    "  --idle-timeout SECONDS             silence before a ping, and as long for its answer (30)\n"
    "  --rejoin-time SECONDS              how long a seat waits for its player to come back (300)\n"
    "  --match-idle-time SECONDS          a match without a key ends (1800)\n"
    "  --threads N                        threads moving keys and pictures (default: one per core, at most 16)\n"
    "  --time HH:MM:SS.hh                 the time of day every match reads (for tests)\n"
    "  --help, --version\n";

int Usage(const char* problem, const char* what) {
    std::fprintf(stderr, "viivaruutu-server: %s%s\n%s", problem, what, kUsage);
    return 2;
}

bool Number(const char* text, unsigned long long low, unsigned long long high, unsigned long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && text[0] != '-' && value >= low && value <= high;
}

std::string ProgramBeside(const char* name) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return name;
    return (self.parent_path() / name).string();
}

}  // namespace

int main(int argc, char** argv) {
    server::Options options;
    options.matchProgram = ProgramBeside("viivaruutu-match");
    server::Limits& limits = options.limits;
    struct Count {
        const char* name;
        unsigned long long low, high;
        void (*set)(server::Limits&, unsigned long long);
    };
    static const Count kCounts[] = {
        {"--max-message", 16, 65536, [](server::Limits& l, unsigned long long v) { l.maxMessage = v; }},
        {"--max-keys-per-second", 1, 100000,
         [](server::Limits& l, unsigned long long v) { l.keysPerSecond = static_cast<unsigned>(v); }},
        {"--max-connections-per-address", 1, 1000000,
         [](server::Limits& l, unsigned long long v) { l.connectionsPerAddress = static_cast<unsigned>(v); }},
        {"--max-new-matches-per-address", 1, 1000000,
         [](server::Limits& l, unsigned long long v) { l.newMatchesPerAddress = static_cast<unsigned>(v); }},
        {"--max-matches", 1, 1000000,
         [](server::Limits& l, unsigned long long v) { l.maxMatches = static_cast<unsigned>(v); }},
        {"--handshake-timeout", 1, 3600,
         [](server::Limits& l, unsigned long long v) { l.handshakeTimeout = std::chrono::seconds(v); }},
        {"--idle-timeout", 1, 3600,
         [](server::Limits& l, unsigned long long v) { l.idleTimeout = std::chrono::seconds(v); }},
        {"--rejoin-time", 1, 86400,
         [](server::Limits& l, unsigned long long v) { l.rejoinTime = std::chrono::seconds(v); }},
        {"--match-idle-time", 1, 86400,
         [](server::Limits& l, unsigned long long v) { l.matchIdleTime = std::chrono::seconds(v); }},
    };
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::puts("viivaruutu-server 2.0 (protocol 1)");
            return 0;
        }
        if (i + 1 >= argc) return Usage("unknown option or missing value: ", arg);
        const char* value = argv[++i];
        bool known = false;
        for (const Count& c : kCounts) {
            if (std::strcmp(arg, c.name) != 0) continue;
            unsigned long long n = 0;
            if (!Number(value, c.low, c.high, n)) return Usage("bad number for ", arg);
            c.set(limits, n);
            known = true;
        }
        if (known) continue;
        if (std::strcmp(arg, "--listen") == 0) {
            const char* colon = std::strrchr(value, ':');
            unsigned long long port = 0;
            if (colon == nullptr || !Number(colon + 1, 0, 65535, port)) return Usage("bad HOST:PORT: ", value);
            options.host.assign(value, colon);
            if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']') {
                options.host = options.host.substr(1, options.host.size() - 2);
            }
            options.port = static_cast<std::uint16_t>(port);
        } else if (std::strcmp(arg, "--web") == 0) {
            if (!std::filesystem::is_directory(value)) return Usage("no such folder: ", value);
            options.webDir = value;
        } else if (std::strcmp(arg, "--threads") == 0) {
            unsigned long long n = 0;
            if (!Number(value, 1, 256, n)) return Usage("bad number for ", arg);
            options.threads = static_cast<unsigned>(n);
        } else if (std::strcmp(arg, "--match-program") == 0) {
            options.matchProgram = value;
        } else if (std::strcmp(arg, "--time") == 0) {
            pc::TimeOfDay time;
            if (!pc::ParseTimeOfDay(value, time)) return Usage("bad time (HH:MM:SS.hh): ", value);
            options.fixedTime = value;
        } else {
            return Usage("unknown option: ", arg);
        }
    }
    if (access(options.matchProgram.c_str(), X_OK) != 0) {
        return Usage("cannot run the match program ", options.matchProgram.c_str());
    }
    return server::Run(options);
}
