// The server: HTTP requests for the page's files, WebSocket players, and one match process per room,
// reached through a sequenced-packet socket. The work is split over threads, each with an Asio loop of its
// own (a shard); a match and its two players always live on one of them, so nothing of a match is ever
// touched by two threads and only the few tables that span the matches (rooms, addresses) are behind a lock.
#include "server/server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "server/codes.h"
#include "server/context.h"
#include "server/http_session.h"
#include "server/log.h"
#include "server/match.h"
#include "server/shard.h"

namespace server {

Context* theContext = nullptr;

namespace {

struct Server {
    explicit Server(const Options& options) : context(options) {}

    asio::io_context io{1};  // the listening socket and the signals
    Context context;
    tcp::acceptor acceptor{io};
    tcp::acceptor monitoring{io};  // --metrics-listen's, when it is given
    asio::steady_timer monitoringPause{io};
    asio::signal_set signals{io, SIGTERM, SIGINT, SIGCHLD};
    std::vector<std::unique_ptr<Shard>> shards;
    std::size_t nextShard = 0;
    int reserve = -1;  // a descriptor kept free, to refuse connections with when there are no others
    asio::steady_timer pause{io};
    asio::steady_timer keeping{io};  // renews the leases of a shared store, and lets old finished matches go
    Throttle shortLog;
    std::uint64_t refusedShort = 0;  // connections refused since descriptors ran short
    bool descriptorsShort = false;

    // Takes the next connection, and so on until the server stops.
    void Accept();
    // The same on the monitoring address; a failure there only waits a little.
    void AcceptMonitoring();
    // Out of descriptors: refuses what waits to be accepted, and tries again a little later.
    void ShortOfDescriptors();
    // Ends every match and, half a second later, the threads' loops.
    void Stop();
    // Reaps the match processes that ended, or stops on SIGTERM and SIGINT.
    void OnSignal(int signal);
    // Every unfinished match of a store that is this server's alone is made again, spread over the threads.
    void ResumeAll();
    // Renews this server's leases three times a lease, and once an hour deletes the logs past --keep-days.
    void Keep(unsigned round);
};

void Server::ResumeAll() {
    context.store->Unfinished([this](std::vector<std::string> rooms, const std::string& error) {
        if (!error.empty()) Log("store_failed", {{"what", "unfinished matches"}, {"error", error}});
        if (!rooms.empty()) Log("resuming", {{"matches", rooms.size()}});
        for (const std::string& room : rooms) {
            Shard& shard = *shards[nextShard++ % shards.size()];
            asio::post(shard.io, [&shard, room] {
                if (theContext == nullptr) return;
                Match::Resume(room, shard, true, [](std::shared_ptr<Match>, const Reason&) {});
            });
        }
    });
}

void Server::Keep(unsigned round) {
    const std::chrono::milliseconds every = std::chrono::milliseconds(context.options.lease) / 3;
    const auto roundsAnHour = static_cast<unsigned>(std::chrono::hours(1) / every);
    if (context.store->Shared()) {
        context.store->Renew(context.owner, store::UnixNow() + context.options.lease.count(),
                             [](const std::string& error) {
                                 if (!error.empty()) Log("store_failed", {{"what", "leases"}, {"error", error}});
                             });
        context.store->Wanted(context.owner, [this](std::vector<std::string> rooms, const std::string&) {
            for (const std::string& room : rooms) {
                Shard* shard = context.admission.FindRoom(room);
                if (shard == nullptr) continue;
                asio::post(shard->io, [shard, room] {
                    const auto found = shard->matches.find(room);
                    if (theContext != nullptr && found != shard->matches.end()) found->second->HandOver();
                });
            }
        });
    }
    if (round % roundsAnHour == 0) {
        const std::int64_t before = store::UnixNow() - std::int64_t{context.options.keepDays} * 86400;
        context.store->Expire(before, [](std::int64_t deleted, const std::string& error) {
            if (!error.empty()) Log("store_failed", {{"what", "old matches"}, {"error", error}});
            if (deleted > 0) Log("matches_expired", {{"deleted", deleted}});
        });
    }
    keeping.expires_after(every);
    keeping.async_wait([this, round](beast::error_code ec) {
        if (!ec && !context.admission.Stopping()) Keep(round + 1);
    });
}

// Connections are dealt to the threads in turn.
void Server::Accept() {
    Shard& shard = *shards[nextShard++ % shards.size()];
    acceptor.async_accept(shard.io, [this, &shard](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system ||
            ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
            if (!context.admission.Stopping()) ShortOfDescriptors();
            return;
        }
        if (!ec && descriptorsShort) {
            descriptorsShort = false;
            Log("descriptors_free", {{"refused", refusedShort}});
            refusedShort = 0;
        }
        if (!ec) {
            beast::error_code e;
            const auto endpoint = socket.remote_endpoint(e);
            const std::string address = e ? "?" : endpoint.address().to_string();
            const Admission::Verdict verdict = context.admission.Connect(address);
            if (verdict == Admission::Verdict::Stopping) return;
            if (verdict == Admission::Verdict::Refused) {
                context.metrics.Refused("too many connections from this address");
                socket.close(e);
            } else {
                // Pictures and keys are small and go one at a time: waiting to fill a segment would only
                // add the peer's delayed acknowledgement to every one of them.
                socket.set_option(tcp::no_delay(true), e);
                asio::post(shard.io, [&shard, s = std::move(socket), address]() mutable {
                    std::make_shared<HttpSession>(shard, std::move(s), address)->Read();
                });
            }
        }
        if (context.admission.Stopping()) return;
        Accept();
    });
}

void Server::AcceptMonitoring() {
    Shard& shard = *shards[nextShard++ % shards.size()];
    monitoring.async_accept(shard.io, [this, &shard](beast::error_code ec, tcp::socket socket) {
        if (context.admission.Stopping() || ec == asio::error::operation_aborted) return;
        if (ec) {
            monitoringPause.expires_after(std::chrono::milliseconds(100));
            monitoringPause.async_wait([this](beast::error_code e) {
                if (!e && !context.admission.Stopping()) AcceptMonitoring();
            });
            return;
        }
        beast::error_code e;
        const auto endpoint = socket.remote_endpoint(e);
        const std::string address = e ? "?" : endpoint.address().to_string();
        if (context.admission.Connect(address) == Admission::Verdict::Admitted) {
            asio::post(shard.io, [&shard, s = std::move(socket), address]() mutable {
                std::make_shared<HttpSession>(shard, std::move(s), address, true)->Read();
            });
        }
        AcceptMonitoring();
    });
}

// A connection the kernel has queued but the server cannot take stays queued, and the listening socket
// stays readable: accepting again at once would spin. So each one waiting is taken with the reserve
// descriptor and told to come back (a WebSocket client reads the same status line), and accepting pauses
// for a tenth of a second; it goes on by itself once descriptors are free again.
void Server::ShortOfDescriptors() {
    static const char kBusy[] =
        "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Length: 32\r\nConnection: close\r\n\r\nserver is busy, try again later\n";
    descriptorsShort = true;
    if (reserve >= 0) {
        ::close(reserve);
        reserve = -1;
    }
    for (int i = 0; i < 64; ++i) {
        const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) break;
        (void)::send(fd, kBusy, sizeof kBusy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        // What the client sent is read away first, so that closing sends its FIN rather than a reset that
        // could lose the answer.
        ::shutdown(fd, SHUT_WR);
        char drain[4096];
        while (::recv(fd, drain, sizeof drain, MSG_DONTWAIT) > 0) {
        }
        ::close(fd);
        ++refusedShort;
        context.metrics.Refused("out of file descriptors");
    }
    reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::uint64_t held = 0;
    if (shortLog.Pass(held)) {
        Log("descriptors_short", {{"refused", refusedShort}, {"retry_ms", 100}});
    }
    pause.expires_after(std::chrono::milliseconds(100));
    pause.async_wait([this](beast::error_code ec) {
        if (!ec && !context.admission.Stopping()) Accept();
    });
}

void Server::Stop() {
    const auto count = context.admission.Stop();
    if (!count) return;
    Log("shutting_down", {{"matches", *count}});
    beast::error_code ignored;
    acceptor.close(ignored);
    monitoring.close(ignored);
    pause.cancel();
    monitoringPause.cancel();
    keeping.cancel();
    for (auto& shard : shards) {
        asio::post(shard->io, [s = shard.get()] {
            const auto all = s->matches;
            for (const auto& [room, match] : all) match->End(net::EndReason::Shutdown, 0, "server is shutting down");
        });
    }
    // The players have half a second to take their farewells.
    auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(500));
    timer->async_wait([this, timer](beast::error_code) {
        for (auto& shard : shards) shard->io.stop();
        io.stop();
    });
}

void Server::OnSignal(int signal) {
    if (signal == SIGCHLD) {
        int status = 0;
        pid_t pid;
        while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
            if (WIFSIGNALED(status) && WTERMSIG(status) != SIGTERM) {
                Log("match_process_killed", {{"pid", pid}, {"signal", WTERMSIG(status)}});
            }
        }
    } else {
        Stop();
    }
    signals.async_wait([this](beast::error_code ec, int s) {
        if (!ec) OnSignal(s);
    });
}

// HOST:PORT, an IPv6 host in brackets so that the port is what follows the last colon.
std::string AddressText(const asio::ip::address& address, std::uint16_t port) {
    const std::string host = address.to_string();
    return (address.is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Opens, binds and listens; says why in the log when it cannot.
bool Listen(tcp::acceptor& acceptor, const asio::ip::address& address, std::uint16_t port, beast::error_code& ec) {
    const tcp::endpoint endpoint(address, port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) Log("listen_failed", {{"address", AddressText(address, port)}, {"error", ec.message()}});
    return !ec;
}

}  // namespace

int Run(const Options& options) {
    ::signal(SIGPIPE, SIG_IGN);
    // Every player and every match takes descriptors; the soft limit is often far below what is allowed.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &files);
    }
    Server server(options);
    if (!options.database.empty()) {
        std::string error;
        server.context.store = store::Store::Open(options.database, error);
        if (!server.context.store) {
            Log("store_failed", {{"what", "open"}, {"error", error}});
            return 1;
        }
        // A name of this run of this server, for the leases it holds in a store it shares.
        const net::SeatToken name = NewToken();
        static const char kHex[] = "0123456789abcdef";
        for (const std::uint8_t b : name) {
            server.context.owner += kHex[b >> 4];
            server.context.owner += kHex[b & 15];
        }
        Log("store_open", {{"kind", server.context.store->Kind()}});
    }
    if (!options.webDir.empty()) server.context.webFiles.ReadAll(options.webDir);
    server.reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    beast::error_code ec;
    const auto address = asio::ip::make_address(options.host, ec);
    if (ec) {
        Log("bad_listen_address", {{"address", options.host}});
        return 2;
    }
    if (!Listen(server.acceptor, address, options.port, ec)) return 1;
    server.acceptor.non_blocking(true, ec);  // ShortOfDescriptors accepts by itself
    Log("listening", {{"address", AddressText(address, server.acceptor.local_endpoint().port())}});
    if (!options.metricsHost.empty()) {
        const auto at = asio::ip::make_address(options.metricsHost, ec);
        if (ec) {
            Log("bad_listen_address", {{"address", options.metricsHost}});
            return 2;
        }
        if (!Listen(server.monitoring, at, options.metricsPort, ec)) return 1;
        Log("metrics_listening", {{"address", AddressText(at, server.monitoring.local_endpoint().port())}});
    }
    server.signals.async_wait([&server](beast::error_code e, int s) {
        if (!e) server.OnSignal(s);
    });
    const unsigned threads =
        options.threads > 0 ? options.threads : std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    for (unsigned i = 0; i < threads; ++i) server.shards.push_back(std::make_unique<Shard>());
    std::vector<std::thread> running;
    for (auto& shard : server.shards) {
        running.emplace_back([s = shard.get()] {
            auto work = asio::make_work_guard(s->io);
            s->io.run();
        });
    }
    theContext = &server.context;
    if (server.context.store) {
        if (!server.context.store->Shared()) server.ResumeAll();
        server.Keep(0);
    }
    server.Accept();
    if (server.monitoring.is_open()) server.AcceptMonitoring();
    server.io.run();
    for (std::thread& t : running) t.join();
    // Every match process is told to stop; those that have not gone yet are reaped now.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    // What the matches queued is written before the server goes.
    server.context.store.reset();
    theContext = nullptr;
    return 0;
}

}  // namespace server
