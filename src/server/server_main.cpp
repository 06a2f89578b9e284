// viivaruutu-server: the options, then the server.
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "net/protocol.h"
#include "platform/time_text.h"
#include "server/origin.h"
#include "server/server.h"
#include "settings/command_line.h"
#include "settings/files.h"
#include "settings/settings.h"

namespace {

// Finds the folder of the running executable through /proc/self/exe, so the result does not depend
// on the working directory: started from /opt/game, it gives /opt/game/ followed by the name. If
// the link cannot be read, the bare name is returned, and the access call in the program's check
// then looks for it in the working directory, not along PATH.
std::string ProgramBeside(const char* name) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return name;
    return (self.parent_path() / name).string();
}

// HOST:PORT: an IPv4 address, or an IPv6 one (in brackets or not), and the port.
bool ReadAddress(std::string_view value, std::string& host, std::uint16_t& port) {
    // Splitting at the last colon serves both families: [::1]:8080 and ::1:8080 both give port
    // 8080. The port can't be left out, since fe80::1:2 is read as host fe80::1 with port 2.
    const std::size_t colon = value.rfind(':');
    std::uint64_t number = 0;
    // The upper bound of 65535 is what lets the cast to 16 bits further down keep the whole
    // number.
    if (colon == std::string_view::npos || !settings::ReadNumber(value.substr(colon + 1), 0, 65535, number)) {
        return false;
    }
    std::string name(value.substr(0, colon));
    // Brackets are stripped only when something stands between them; a bare [] stays as it is and
    // is refused by inet_pton.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    // Large enough for an address of either family. The bytes are thrown away, as only the success
    // of the parse counts. Host names such as localhost fail here, in keeping with Run, which
    // turns the text into an address without a lookup.
    in6_addr address{};
    if (inet_pton(AF_INET, name.c_str(), &address) != 1 && inet_pton(AF_INET6, name.c_str(), &address) != 1) {
        return false;
    }
    // Both outputs are written only once everything has passed, so a refused value leaves the
    // previous host and port untouched.
    host = name;
    port = static_cast<std::uint16_t>(number);
    return true;
}

// SCHEME://HOST[:PORT], or several with commas between.
bool ReadOrigins(std::string_view value, server::Options& options) {
    // Starting from an empty list makes a repeated option replace the earlier origins instead of
    // adding to them.
    options.origins.clear();
    // The bound includes the size itself, so an empty value or the empty piece after a trailing
    // comma still goes to NormalOrigin rather than being skipped. For a value of 3 characters with
    // a comma at 1, start goes 0, 2, 4 and the loop ends.
    for (std::size_t start = 0; start <= value.size();) {
        // Without a further comma find returns npos, which min turns into the end of the value, so
        // the last piece needs no case of its own.
        const std::size_t comma = std::min(value.find(',', start), value.size());
        const auto origin = server::NormalOrigin(value.substr(start, comma - start));
        if (!origin) return false;
        options.origins.push_back(*origin);
        start = comma + 1;
    }
    return true;
}

// A count of the limits, its default (the field's value before the command line) at the end of its help line.
template <std::integral T>
settings::Option Limit(std::string name, const std::string& help, std::uint64_t low, std::uint64_t high, T& field) {
    return settings::NumberOption(std::move(name), "N", help + " (" + std::to_string(field) + ")", low, high, field);
}

// A time of the limits in seconds, the same way.
settings::Option Limit(std::string name, const std::string& help, std::uint64_t high, std::chrono::seconds& field) {
    // The lower bound is fixed at 1, so no time of the limits can be set to zero. The callback
    // holds a reference to the field, which must outlive the option.
    return settings::NumberOption(std::move(name), "SECONDS", help + " (" + std::to_string(field.count()) + ")", 1,
                                  high, [&field](std::uint64_t n) { field = std::chrono::seconds(n); });
}

// The service's state folder: systemd's STATE_DIRECTORY (the first, when it names several), else the XDG one.
std::string DefaultDatabase() {
    std::string dir;
    // A variable that is set but empty counts as unset. The folder is used as it is, without a
    // subfolder for the program, unlike the two cases below.
    if (const char* state = std::getenv("STATE_DIRECTORY"); state != nullptr && *state != '\0') {
        // With /var/lib/a:/var/lib/b this keeps /var/lib/a; without a colon, find gives npos and
        // substr keeps the whole text.
        dir = std::string(state).substr(0, std::string(state).find(':'));
    } else if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg == '/') {
        // A relative XDG_STATE_HOME is passed over and HOME is tried next, so the file's place
        // never hangs on the working directory.
        dir = std::string(xdg) + "/viivaruutu-server";
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        dir = std::string(home) + "/.local/state/viivaruutu-server";
    } else {
        return "none";
    }
    return dir + "/matches.db";
}

// Builds the option table around references to options: the callbacks write into it and the help
// texts read its current values as defaults. So options must hold its defaults before this call
// and outlive the returned program.
settings::Program ServerProgram(server::Options& options) {
    server::Limits& limits = options.limits;
    settings::Program program;
    program.name = "viivaruutu-server";
    program.about = "Serves the Viivaruutu 2 web page and online matches over WebSocket (ws://HOST:PORT/ws).";
    program.version = settings::VersionLine(program.name) + " (protocol " + std::to_string(net::kProtocolVersion) + ")";
    program.options = {
        settings::ValueOption(
            "listen", "HOST:PORT",
            "address to listen on (default " + options.host + ":" + std::to_string(options.port) +
                "; port 0 picks one)",
            [&options](std::string_view value) { return ReadAddress(value, options.host, options.port); }),
        settings::ValueOption("metrics-listen", "HOST:PORT",
                              "serve /metrics and /healthz here, to anyone who reaches it, and only here (default: "
                              "on the main address to clients on this machine)",
                              [&options](std::string_view value) {
                                  // A host that is not empty is what makes Run open the second
                                  // listening socket.
                                  return ReadAddress(value, options.metricsHost, options.metricsPort);
                              }),
        {"web", "DIR", "folder of the web page's files (default: no page)",
         [&options](std::string_view value, std::string& reason) {
             // A path that exists but is a plain file is refused too.
             if (!std::filesystem::is_directory(value)) {
                 reason = "no such folder: " + settings::Printable(value);
                 return false;
             }
             options.webDir = std::string(value);
             return true;
         }},
        settings::TextOption("match-program", "FILE",
                             "the match process (default: viivaruutu-match beside this program)", options.matchProgram),
        settings::NumberOption("max-message", "BYTES",
                               "largest message from a client (" + std::to_string(limits.maxMessage) + ")", 16, 65536,
                               limits.maxMessage),
        Limit("max-keys-per-second", "keys a client may send a second, the rest are dropped", 1, 100000,
              limits.keysPerSecond),
        Limit("max-connections-per-address", "open connections from one address, a browser takes several", 1, 1000000,
              limits.connectionsPerAddress),
        Limit("max-new-matches-per-address", "matches one address may make a minute", 1, 1000000,
              limits.newMatchesPerAddress),
        Limit("max-matches", "matches at once", 1, 1000000, limits.maxMatches),
        Limit("handshake-timeout", "from connecting to the first message", 3600, limits.handshakeTimeout),
        Limit("idle-timeout", "silence before a ping, and as long for its answer", 3600, limits.idleTimeout),
        Limit("rejoin-time", "how long a seat waits for its player to come back", 86400, limits.rejoinTime),
        Limit("match-idle-time", "a match without a key ends", 86400, limits.matchIdleTime),
        settings::ValueOption("origin", "URL[,URL...]",
                              "origins whose pages may open a match, e.g. https://example.org (default: its own)",
                              [&options](std::string_view value) { return ReadOrigins(value, options); }),
        settings::ValueOption(
            "database", "FILE|postgresql://...|none",
            "where the matches are kept, to outlive a crash or a restart (default: " + DefaultDatabase() + ")",
            [&options](std::string_view value) {
                // Storing is off when the field is empty, which is how Run reads it, so the word
                // none becomes an empty string. An empty value is itself refused: turning storing
                // off takes the word.
                options.database = value == "none" ? "" : std::string(value);
                return !value.empty();
            }),
        Limit("keep-days", "days a finished match is kept for its replay", 1, 36500, options.keepDays),
        // Shorter than 2 s, a renewal a third of it later would leave no room for a slow commit or a clock
        // that counts whole seconds.
        settings::NumberOption("lease", "SECONDS",
                               "how long a server holds a match of a shared database unrenewed: another server takes "
                               "it over this long after its server is lost (" +
                                   std::to_string(options.lease.count()) + ")",
                               2, 600, [&options](std::uint64_t n) { options.lease = std::chrono::seconds(n); }),
        settings::NumberOption("threads", "N", "threads moving keys and pictures (default: one per core, at most 16)",
                               1, 256, options.threads),
        settings::ValueOption("time", "HH:MM:SS.hh", "the time of day every match reads (for tests)",
                              [&options](std::string_view value) {
                                  pc::TimeOfDay time;
                                  // The parsed time serves only as a check; the text is what is
                                  // kept. The copy into a string gives the parser the terminating
                                  // zero that a string_view does not promise.
                                  if (!pc::ParseTimeOfDay(std::string(value).c_str(), time)) return false;
                                  options.fixedTime = std::string(value);
                                  return true;
                              }),
    };
    program.check = [&options](std::string& reason) {
        if (access(options.matchProgram.c_str(), X_OK) != 0) {
            reason = "cannot run the match program " + settings::Printable(options.matchProgram);
            return false;
        }
        // The default file's folder is made when it is missing; one named is the operator's to make.
        if (options.database == DefaultDatabase()) {
            // The error is dropped here because Run logs its own when the store cannot be opened.
            // Where no default folder exists, DefaultDatabase gives none while the field is empty,
            // so the two never match and nothing is created.
            std::error_code error;
            std::filesystem::create_directories(std::filesystem::path(options.database).parent_path(), error);
        }
        return true;
    };
    return program;
}

}  // namespace

int main(int argc, char** argv) {
    server::Options options;
    // These defaults must be in place before the command line is read, or they would overwrite
    // what the user gave.
    options.matchProgram = ProgramBeside("viivaruutu-match");
    options.database = DefaultDatabase();
    // Turns the word used in the help text into the empty string that Run takes as no store.
    if (options.database == "none") options.database.clear();
    options.version = settings::VersionLine("viivaruutu-match");
    const settings::CommandLine line = settings::ReadCommandLine(argc, argv, ServerProgram(options));
    // Leaves with the parser's exit code before Run has opened a socket or a store.
    if (!settings::GoOn(line)) return line.exitCode;
    return server::Run(options);
}
