// The link's datagrams. Server to match: the news, the seat, and for a key or a click the client's KEY or
// CLICK message as the protocol writes it. Match to server: the seat and the message for its player, or 0 and the
// match's end.
#include "net/match_link.h"

namespace net {
namespace {

constexpr std::uint8_t kForServer = 0x00;
constexpr std::uint8_t kExit = 0x01;  // then the game's exit code
constexpr std::uint8_t kIdle = 0x02;

bool IsSeat(std::uint8_t seat) { return seat == 1 || seat == 2; }

std::vector<std::uint8_t> WithMessage(SeatNews news, int seat, const ClientMessage& message) {
    std::vector<std::uint8_t> datagram{static_cast<std::uint8_t>(news), static_cast<std::uint8_t>(seat)};
    const std::vector<std::uint8_t> bytes = Encode(message);
    datagram.insert(datagram.end(), bytes.begin(), bytes.end());
    return datagram;
}

// Reads the client message after a datagram's news and seat into message; false unless it is exactly one
// of that type.
template <class Message>
bool ReadMessage(std::span<const std::uint8_t> datagram, Message& message) {
    std::string error;
    const auto decoded = DecodeClient(datagram.subspan(2), error);
    const Message* read = decoded ? std::get_if<Message>(&*decoded) : nullptr;
    if (read != nullptr) message = *read;
    return read != nullptr;
}

}  // namespace

std::vector<std::uint8_t> EncodeToMatch(SeatNews news, int seat, const Key& key) {
    if (news == SeatNews::Key) return WithMessage(news, seat, key);
    return {static_cast<std::uint8_t>(news), static_cast<std::uint8_t>(seat)};
}

std::vector<std::uint8_t> EncodeToMatch(int seat, const Click& click) {
    return WithMessage(SeatNews::Click, seat, click);
}

std::optional<ToMatch> DecodeToMatch(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < 2 || !IsSeat(datagram[1])) return std::nullopt;
    ToMatch news;
    news.news = static_cast<SeatNews>(datagram[0]);
    news.seat = datagram[1];
    switch (news.news) {
        case SeatNews::Join:
        case SeatNews::Away:
        case SeatNews::Credit:
            if (datagram.size() != 2) return std::nullopt;
            return news;
        case SeatNews::Key:
            if (!ReadMessage(datagram, news.key)) return std::nullopt;
            return news;
        case SeatNews::Click:
            if (!ReadMessage(datagram, news.click)) return std::nullopt;
            return news;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> EncodeForSeat(int seat, std::span<const std::uint8_t> message) {
    std::vector<std::uint8_t> datagram;
    datagram.reserve(1 + message.size());
    datagram.push_back(static_cast<std::uint8_t>(seat));
    datagram.insert(datagram.end(), message.begin(), message.end());
    return datagram;
}

std::vector<std::uint8_t> EncodeExit(std::uint8_t exitCode) { return {kForServer, kExit, exitCode}; }

std::vector<std::uint8_t> EncodeIdle() { return {kForServer, kIdle}; }

std::optional<FromMatch> DecodeFromMatch(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < 2) return std::nullopt;
    FromMatch news;
    if (IsSeat(datagram[0])) {
        news.seat = datagram[0];
        news.message = datagram.subspan(1);
        return news;
    }
    if (datagram[0] != kForServer) return std::nullopt;
    if (datagram[1] == kExit && datagram.size() == 3) {
        news.news = MatchNews::Exit;
        news.exitCode = datagram[2];
        return news;
    }
    if (datagram[1] == kIdle && datagram.size() == 2) {
        news.news = MatchNews::Idle;
        return news;
    }
    return std::nullopt;
}

}  // namespace net
