// The link's datagrams. Server to match: the news, the seat, and for a key or a click the client's KEY or
// CLICK message as the protocol writes it. Match to server: the seat and the message for its player, or 0 and the
// match's end.
#include "net/match_link.h"

namespace net {
namespace {

// Takes the place of the seat in the first byte. Seats are 1 or 2, so 0 tells DecodeFromMatch that
// the datagram is for the server itself.
constexpr std::uint8_t kForServer = 0x00;
constexpr std::uint8_t kExit = 0x01;  // then the game's exit code
constexpr std::uint8_t kIdle = 0x02;
constexpr std::uint8_t kLogged = 0x03;  // then seat (u8), index, sequence, check (u32 each), the step's text
constexpr std::uint8_t kDiverged = 0x04;
// Marker, kind and seat take 3 bytes and the three numbers 12, so the step's text starts at offset
// 15.
constexpr std::size_t kLoggedHead = 2 + 1 + 3 * 4;

// Lowest byte first: 0x01020304 goes out as 04 03 02 01, which GetU32 puts back together.
void PutU32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Does not check the length: the caller must know that four bytes follow at. Both decoders test
// the datagram's size before they call it.
std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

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
    // Filled by DecodeClient but not passed on, since a bad datagram is dropped without a reason.
    std::string error;
    // Skipping two bytes needs a datagram of at least two, which DecodeToMatch has checked. If
    // nothing follows them, DecodeClient refuses the empty message.
    const auto decoded = DecodeClient(datagram.subspan(2), error);
    // A valid message of another type also gives null here, so a Click datagram cannot carry a KEY
    // message.
    const Message* read = decoded ? std::get_if<Message>(&*decoded) : nullptr;
    if (read != nullptr) message = *read;
    return read != nullptr;
}

}  // namespace

// The key is used only for SeatNews::Key; other news goes out as two bytes. Click and Stored need
// their own encoders, because DecodeToMatch refuses them without their data.
std::vector<std::uint8_t> EncodeToMatch(SeatNews news, int seat, const Key& key) {
    if (news == SeatNews::Key) return WithMessage(news, seat, key);
    return {static_cast<std::uint8_t>(news), static_cast<std::uint8_t>(seat)};
}

std::vector<std::uint8_t> EncodeToMatch(int seat, const Click& click) {
    return WithMessage(SeatNews::Click, seat, click);
}

std::vector<std::uint8_t> EncodeStored(std::uint32_t index) {
    // The index counts keys of the whole match, but DecodeToMatch wants a valid seat in every
    // datagram, so the seat byte is always 1. A 0 there would get the datagram dropped.
    std::vector<std::uint8_t> datagram{static_cast<std::uint8_t>(SeatNews::Stored), 1};
    PutU32(datagram, index);
    return datagram;
}

std::optional<ToMatch> DecodeToMatch(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < 2 || !IsSeat(datagram[1])) return std::nullopt;
    ToMatch news;
    // The enum has a fixed underlying type, so any byte may be cast to it. A value with no case
    // leaves the switch and ends at the final nullopt.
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
        case SeatNews::Stored:
            // News, seat and a four-byte index make exactly 6 bytes, which also makes the read at
            // offset 2 valid.
            if (datagram.size() != 6) return std::nullopt;
            news.stored = GetU32(datagram, 2);
            return news;
    }
    return std::nullopt;
}

// The seat must be 1 or 2, as 0 would read as a datagram for the server. An empty message gives a
// single byte, which DecodeFromMatch refuses.
std::vector<std::uint8_t> EncodeForSeat(int seat, std::span<const std::uint8_t> message) {
    std::vector<std::uint8_t> datagram;
    datagram.reserve(1 + message.size());
    datagram.push_back(static_cast<std::uint8_t>(seat));
    datagram.insert(datagram.end(), message.begin(), message.end());
    return datagram;
}

std::vector<std::uint8_t> EncodeExit(std::uint8_t exitCode) { return {kForServer, kExit, exitCode}; }

std::vector<std::uint8_t> EncodeIdle() { return {kForServer, kIdle}; }

// Does not check the step. DecodeFromMatch takes only 1 to 200 printable ASCII characters, so a
// step outside that is encoded here but dropped on arrival.
std::vector<std::uint8_t> EncodeLogged(const LoggedKey& key) {
    std::vector<std::uint8_t> datagram{kForServer, kLogged, static_cast<std::uint8_t>(key.seat)};
    PutU32(datagram, key.index);
    PutU32(datagram, key.sequence);
    PutU32(datagram, key.check);
    datagram.insert(datagram.end(), key.step.begin(), key.step.end());
    return datagram;
}

std::vector<std::uint8_t> EncodeDiverged() { return {kForServer, kDiverged}; }

std::optional<FromMatch> DecodeFromMatch(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < 2) return std::nullopt;
    FromMatch news;
    if (IsSeat(datagram[0])) {
        news.seat = datagram[0];
        // A view, not a copy: the datagram's buffer must outlive the result. The news field keeps
        // its default, ForSeat.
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
    // A step is one short line of printable text; anything else is no key of a match.
    if (datagram[1] == kLogged && datagram.size() > kLoggedHead && datagram.size() <= kLoggedHead + 200 &&
        IsSeat(datagram[2])) {
        news.news = MatchNews::Logged;
        news.logged.seat = datagram[2];
        // The three numbers sit at offsets 3, 7 and 11, in the order EncodeLogged writes them; the
        // size test above covers them all.
        news.logged.index = GetU32(datagram, 3);
        news.logged.sequence = GetU32(datagram, 7);
        news.logged.check = GetU32(datagram, 11);
        const auto* text = reinterpret_cast<const char*>(datagram.data() + kLoggedHead);
        // The step also points into the datagram, so copy it before the buffer is used again.
        news.logged.step = std::string_view(text, datagram.size() - kLoggedHead);
        for (const char c : news.logged.step) {
            // Bytes from 0x80 up fail whether char is signed or not: as negative values they are
            // below the space, as positive ones above the tilde.
            if (c < ' ' || c > '~') return std::nullopt;
        }
        return news;
    }
    if (datagram[1] == kDiverged && datagram.size() == 2) {
        news.news = MatchNews::Diverged;
        return news;
    }
    return std::nullopt;
}

}  // namespace net
