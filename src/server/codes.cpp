// Room codes and seat tokens from getrandom; the close frames' reasons.
#include "server/codes.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "server/log.h"

namespace server {
namespace {

// Random bytes from the system's source; the server cannot hand out guessable codes, so it stops instead.
void RandomBytes(std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        const ssize_t got = getrandom(out, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            Log("no_random_source", {{"error", std::strerror(errno)}});
            std::exit(1);
        }
        out += got;
        n -= static_cast<std::size_t>(got);
    }
}

}  // namespace

net::RoomCode NewRoom() {
    std::uint8_t bits[net::kRoomLength / 2];
    RandomBytes(bits, sizeof bits);
    net::RoomCode room;
    for (std::size_t i = 0; i < sizeof bits; ++i) {
        room[2 * i] = "0123456789abcdef"[bits[i] >> 4];
        room[2 * i + 1] = "0123456789abcdef"[bits[i] & 15];
    }
    return room;
}

net::SeatToken NewToken() {
    net::SeatToken token;
    RandomBytes(token.data(), token.size());
    return token;
}

std::string NewPingPayload() {
    const net::RoomCode bits = NewRoom();
    return std::string(bits.data(), bits.size());
}

std::string CloseText(const Reason& why) { return std::string(why.code) + ": " + why.words; }

}  // namespace server
