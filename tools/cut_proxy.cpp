// cut-proxy: a TCP proxy on the loopback address in front of a match server, which cuts the connections
// through it as a network change would: when told (SIGUSR1), for good (SIGUSR2: it also stops listening, as a
// server that is gone), or when the Nth key or click of the players passes through it, that key lost on
// the way or just after the server has it. With --down, the network stays down a while after each cut: the
// port refuses connections for that long. For the online tests and fault runs.
//   cut-proxy --to PORT [--cut-at-key N [--after]] [--down MS] [--seconds S]
// It writes "listening on 127.0.0.1:PORT" on stderr, and a line for each cut; it ends after S seconds (60).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t cutAsked = 0, goneAsked = 0, stopAsked = 0;

struct Pair {
    int client = -1, server = -1;
    std::string header;                // the client's HTTP upgrade request, until its end
    bool upgraded = false;             // past the request: the client's bytes are WebSocket frames
    std::vector<std::uint8_t> frames;  // the client's bytes not yet forwarded
};

struct Options {
    std::uint16_t to = 0;
    long cutAtKey = 0;   // 0: never
    bool after = false;  // the key reaches the server before the cut
    long downMs = 0;     // after a cut, how long the port refuses connections
    int seconds = 60;
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int Connect(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

void Close(Pair& pair) {
    if (pair.client >= 0) close(pair.client);
    if (pair.server >= 0) close(pair.server);
    pair.client = pair.server = -1;
}

// The length of the whole frame at the front of bytes, or 0 while it has not all arrived.
std::size_t FrameLength(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 2) return 0;
    std::size_t head = 2;
    std::uint64_t length = bytes[1] & 0x7F;
    if (length >= 126) {
        const std::size_t wide = length == 126 ? 2 : 8;
        if (bytes.size() < 2 + wide) return 0;
        length = 0;
        for (std::size_t i = 0; i < wide; ++i) length = length << 8 | bytes[2 + i];
        head += wide;
    }
    if ((bytes[1] & 0x80) != 0) head += 4;
    if (length > (1u << 20)) return bytes.size();  // no client of a match sends this: passed on as it is
    return bytes.size() >= head + length ? head + static_cast<std::size_t>(length) : 0;
}

// Whether the frame is a binary one carrying a key or a click (the message's first byte, unmasked).
bool KeyFrame(const std::uint8_t* frame) {
    if ((frame[0] & 0x0F) != 0x2) return false;
    std::size_t head = 2;
    const std::uint8_t length = frame[1] & 0x7F;
    if (length == 0 || length >= 126) return false;
    const bool masked = (frame[1] & 0x80) != 0;
    if (masked) head += 4;
    const std::uint8_t type = masked ? static_cast<std::uint8_t>(frame[head] ^ frame[2]) : frame[head];
    return type == 0x02 || type == 0x04;
}

class Proxy {
  public:
    explicit Proxy(const Options& options) : options_(options) {}

    bool Listen() {
        if (!Bind()) {
            std::perror("cut-proxy: cannot listen");
            return false;
        }
        std::fprintf(stderr, "listening on 127.0.0.1:%d\n", port_);
        std::fflush(stderr);
        return true;
    }

    void Run() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options_.seconds);
        while (!stopAsked && std::chrono::steady_clock::now() < end) {
            if (cutAsked || (goneAsked && !gone_)) {
                gone_ = goneAsked != 0;
                CutAll(gone_ ? "for good" : "when told");
                cutAsked = 0;
            }
            if (listener_ < 0 && !gone_ && std::chrono::steady_clock::now() >= upAt_ && Bind()) {
                std::fputs("the network is up\n", stderr);
                std::fflush(stderr);
            }
            std::vector<pollfd> fds;
            for (const Pair& p : pairs_) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (listener_ >= 0) fds.push_back({listener_, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            cut_ = false;
            const std::size_t served = pairs_.size();
            for (std::size_t i = 0; i < served && !cut_; ++i) {
                Pair& p = pairs_[i];
                if (p.client >= 0 && fds[2 * i].revents != 0) FromClient(p);
                if (p.client >= 0 && fds[2 * i + 1].revents != 0) FromServer(p);
            }
            std::erase_if(pairs_, [](const Pair& p) { return p.client < 0; });
            if (listener_ >= 0 && (fds.back().revents & POLLIN) != 0) Accept();
        }
        CutAll(nullptr);
    }

  private:
    // Listens on the port it had, or on a new one the first time.
    bool Bind() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 64) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            close(listener_);
            listener_ = -1;
            return false;
        }
        port_ = ntohs(address.sin_port);
        return true;
    }

    void Accept() {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const int server = Connect(options_.to);
        if (server < 0) {
            close(client);
            return;
        }
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        pairs_.push_back({client, server, {}, false, {}});
    }

    void CutAll(const char* why) {
        int cut = 0;
        for (Pair& p : pairs_) {
            if (p.client >= 0) ++cut;
            Close(p);
        }
        if (why != nullptr) {
            std::fprintf(stderr, "cut %d connection(s) %s\n", cut, why);
            std::fflush(stderr);
        }
        cut_ = true;
        if ((gone_ || options_.downMs > 0) && listener_ >= 0) {
            close(listener_);
            listener_ = -1;
            upAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.downMs);
        }
    }

    void FromServer(Pair& p) {
        std::uint8_t chunk[65536];
        const ssize_t n = ::recv(p.server, chunk, sizeof chunk, 0);
        if (n <= 0 || !WriteAll(p.client, chunk, static_cast<std::size_t>(n))) Close(p);
    }

    void FromClient(Pair& p) {
        std::uint8_t chunk[65536];
        const ssize_t n = ::recv(p.client, chunk, sizeof chunk, 0);
        if (n <= 0) {
            Close(p);
            return;
        }
        std::size_t from = 0;
        if (!p.upgraded) {
            // The request goes through as it is; its end starts the frames.
            for (; from < static_cast<std::size_t>(n) && !p.upgraded; ++from) {
                p.header += static_cast<char>(chunk[from]);
                p.upgraded = p.header.size() >= 4 && p.header.compare(p.header.size() - 4, 4, "\r\n\r\n") == 0;
            }
            if (!WriteAll(p.server, chunk, from)) {
                Close(p);
                return;
            }
        }
        p.frames.insert(p.frames.end(), chunk + from, chunk + n);
        while (const std::size_t length = FrameLength(p.frames)) {
            const bool key = KeyFrame(p.frames.data());
            if (key && ++keys_ == options_.cutAtKey) {
                if (options_.after) (void)WriteAll(p.server, p.frames.data(), length);
                // What the server may have answered to it stays unread.
                CutAll(options_.after ? "after a key" : "at a key");
                return;
            }
            if (!WriteAll(p.server, p.frames.data(), length)) {
                Close(p);
                return;
            }
            p.frames.erase(p.frames.begin(), p.frames.begin() + static_cast<std::ptrdiff_t>(length));
        }
    }

    Options options_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    bool gone_ = false;                           // down for good
    std::chrono::steady_clock::time_point upAt_;  // down until then
    std::vector<Pair> pairs_;
    long keys_ = 0;
    bool cut_ = false;  // the pairs were cut while being served
};

bool Number(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long value = 0;
        if (arg == "--after") {
            options.after = true;
        } else if (i + 1 < argc && arg == "--to" && Number(argv[i + 1], 1, 65535, value)) {
            options.to = static_cast<std::uint16_t>(value);
            ++i;
        } else if (i + 1 < argc && arg == "--cut-at-key" && Number(argv[i + 1], 1, 1000000, value)) {
            options.cutAtKey = value;
            ++i;
        } else if (i + 1 < argc && arg == "--down" && Number(argv[i + 1], 0, 600000, value)) {
            options.downMs = value;
            ++i;
        } else if (i + 1 < argc && arg == "--seconds" && Number(argv[i + 1], 1, 3600, value)) {
            options.seconds = static_cast<int>(value);
            ++i;
        } else {
            std::fprintf(stderr,
                         "cut-proxy: bad argument '%s' (cut-proxy --to PORT [--cut-at-key N [--after]] "
                         "[--seconds S])\n",
                         argv[i]);
            return 2;
        }
    }
    if (options.to == 0) {
        std::fputs("cut-proxy: --to PORT names the server's port\n", stderr);
        return 2;
    }
    std::signal(SIGUSR1, [](int) { cutAsked = 1; });
    std::signal(SIGUSR2, [](int) { goneAsked = 1; });
    std::signal(SIGTERM, [](int) { stopAsked = 1; });
    std::signal(SIGINT, [](int) { stopAsked = 1; });
    Proxy proxy(options);
    if (!proxy.Listen()) return 1;
    proxy.Run();
    return 0;
}
