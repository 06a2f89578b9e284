// The message codec: fixed layouts, little-endian numbers, every length checked before it is read.
#include "net/protocol.h"

#include <cstring>

namespace net {
namespace {

// Type, version and token: 18 bytes.
constexpr std::size_t kHelloSize = 2 + kTokenLength;
// Type, four bytes of sequence, character and scan.
constexpr std::size_t kKeySize = 7;
// Type, four bytes of sequence, and two each for x and y. A tap adds one more byte.
constexpr std::size_t kClickSize = 9;
constexpr std::uint16_t kPictureWidth = 320, kPictureHeight = 200;
// Type, version and seat, then 16 bytes of room, 16 of token and 4 for the last key: 39 in all.
constexpr std::size_t kWelcomeSize = 3 + kRoomLength + kTokenLength + 4;
constexpr std::size_t kPictureHeader = 6;
// Stands where a cell's colour would. Colours go up to 15, so the two cannot be confused.
constexpr std::uint8_t kNewLine = 255;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Each byte is widened to unsigned before the shift, so that a top byte of 0x80 or more does not
// land in the sign bit of an int. The caller must have checked that four bytes are there.
std::uint32_t GetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Takes any range of byte-sized items, so that tokens, room codes and strings share it.
template <typename Bytes>
void PutBytes(std::vector<std::uint8_t>& out, const Bytes& bytes) {
    for (const auto b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}

std::vector<std::uint8_t> EncodeText(const Text& text) {
    std::vector<std::uint8_t> out{kText};
    for (const auto& line : text.lines) {
        for (const TextCell& cell : line) {
            out.push_back(cell.colour);
            out.push_back(cell.character);
        }
        // The line end is a pair too, 255 then 0, which keeps the body in steps of two. A line of
        // one cell, colour 7 and "A", becomes 7, 65, 255, 0.
        out.push_back(kNewLine);
        out.push_back(0);
    }
    return out;
}

bool Fail(std::string& error, const char* why) {
    error = why;
    return false;
}

// Fail runs only when the sizes differ, so error stays untouched on a match.
bool ExactSize(std::span<const std::uint8_t> bytes, std::size_t size, std::string& error) {
    return bytes.size() == size || Fail(error, "bad message length");
}

std::optional<ServerMessage> DecodeText(std::span<const std::uint8_t> bytes, std::string& error) {
    // One type byte plus whole pairs is always odd. This also guarantees that bytes[i + 1] exists
    // for each i in the loop.
    if (bytes.size() % 2 != 1) {
        error = "bad message length";
        return std::nullopt;
    }
    Text text;
    std::vector<TextCell> line;
    for (std::size_t i = 1; i < bytes.size(); i += 2) {
        if (bytes[i] == kNewLine) {
            text.lines.push_back(std::move(line));
            // A moved-from vector has no specified contents, so it is cleared before the next line
            // is gathered.
            line.clear();
        } else if (bytes[i] > 15) {
            error = "bad text colour";
            return std::nullopt;
        } else {
            line.push_back({bytes[i], bytes[i + 1]});
        }
    }
    // Keeps a last line that has no line end. Text from EncodeText ends each line with one, so
    // nothing is left over here and no extra empty line appears.
    if (!line.empty()) text.lines.push_back(std::move(line));
    return text;
}

}  // namespace

// The branches must cover the whole variant: the last one takes whatever is not tested above it,
// now only Leave. A new message type needs its own branch, or it would be sent as a LEAVE.
std::vector<std::uint8_t> Encode(const ClientMessage& message) {
    std::vector<std::uint8_t> out;
    if (const auto* hello = std::get_if<Hello>(&message)) {
        out = {kHello, hello->version};
        PutBytes(out, hello->token);
    } else if (const auto* key = std::get_if<Key>(&message)) {
        out = {kKey};
        PutU32(out, key->sequence);
        out.push_back(key->character);
        out.push_back(key->scan);
    } else if (const auto* click = std::get_if<Click>(&message)) {
        out = {kClick};
        PutU32(out, click->sequence);
        PutU16(out, click->x);
        PutU16(out, click->y);
        // Written only for a tap, so a plain click stays at nine bytes. DecodeClient tells the two
        // apart by this length.
        if (click->tap) out.push_back(1);
    } else {
        out = {kLeave};
    }
    return out;
}

std::vector<std::uint8_t> Encode(const ServerMessage& message) {
    std::vector<std::uint8_t> out;
    if (const auto* welcome = std::get_if<Welcome>(&message)) {
        out = {kWelcome, welcome->version, welcome->seat};
        PutBytes(out, welcome->room);
        PutBytes(out, welcome->token);
        PutU32(out, welcome->lastKey);
    } else if (const auto* picture = std::get_if<Picture>(&message)) {
        out.reserve(kPictureHeader + picture->changes.size());
        out = {kPicture, picture->flags};
        PutU32(out, picture->acknowledged);
        out.insert(out.end(), picture->changes.begin(), picture->changes.end());
    } else if (const auto* text = std::get_if<Text>(&message)) {
        out = EncodeText(*text);
    } else if (const auto* seats = std::get_if<Seats>(&message)) {
        out = {kSeats, static_cast<std::uint8_t>(seats->seat[0]), static_cast<std::uint8_t>(seats->seat[1])};
    } else if (const auto* end = std::get_if<End>(&message)) {
        out = {kEnd, static_cast<std::uint8_t>(end->reason), end->exitCode};
    } else {
        out = {kSay};
        // Say is the only type left here; std::get would throw if another were added to the
        // variant without a branch.
        PutBytes(out, std::get<Say>(message).text);
    }
    return out;
}

// Each case checks the size before it reads at fixed offsets, so a short message is refused and
// never read past its end. Extra bytes are refused as well. Only a failure writes to error.
std::optional<ClientMessage> DecodeClient(std::span<const std::uint8_t> bytes, std::string& error) {
    if (bytes.empty()) {
        error = "empty message";
        return std::nullopt;
    }
    switch (bytes[0]) {
        case kHello: {
            if (!ExactSize(bytes, kHelloSize, error)) return std::nullopt;
            Hello hello;
            hello.version = bytes[1];
            std::memcpy(hello.token.data(), bytes.data() + 2, kTokenLength);
            return hello;
        }
        case kKey: {
            if (!ExactSize(bytes, kKeySize, error)) return std::nullopt;
            return Key{GetU32(bytes.data() + 1), bytes[5], bytes[6]};
        }
        case kLeave:
            if (!ExactSize(bytes, 1, error)) return std::nullopt;
            return Leave{};
        case kClick: {
            // A tap carries a tenth byte of 1.
            const bool tapped = bytes.size() == kClickSize + 1 && bytes[kClickSize] == 1;
            // Ten bytes with a last byte other than 1 are not a tap, and they fail the nine-byte
            // check too.
            if (!tapped && !ExactSize(bytes, kClickSize, error)) return std::nullopt;
            const Click click{GetU32(bytes.data() + 1), GetU16(bytes.data() + 5), GetU16(bytes.data() + 7), tapped};
            // Valid points run from 0 to 319 across and 0 to 199 down, so x = 320 is refused.
            if (click.x >= kPictureWidth || click.y >= kPictureHeight) {
                error = "click off the picture";
                return std::nullopt;
            }
            return click;
        }
        default:
            error = "unknown message type";
            return std::nullopt;
    }
}

std::optional<ServerMessage> DecodeServer(std::span<const std::uint8_t> bytes, std::string& error) {
    if (bytes.empty()) {
        error = "empty message";
        return std::nullopt;
    }
    switch (bytes[0]) {
        case kWelcome: {
            if (!ExactSize(bytes, kWelcomeSize, error)) return std::nullopt;
            Welcome welcome;
            welcome.version = bytes[1];
            welcome.seat = bytes[2];
            std::memcpy(welcome.room.data(), bytes.data() + 3, kRoomLength);
            std::memcpy(welcome.token.data(), bytes.data() + 3 + kRoomLength, kTokenLength);
            // Offset 3 + 16 + 16 = 35, so this reads the last four of the 39 bytes.
            welcome.lastKey = GetU32(bytes.data() + 3 + kRoomLength + kTokenLength);
            if (welcome.seat != 1 && welcome.seat != 2) {
                error = "bad seat";
                return std::nullopt;
            }
            // Only the verdict of ParseRoom matters here; the code it copies is the same as
            // welcome.room.
            RoomCode check;
            if (!ParseRoom(std::string_view(welcome.room.data(), kRoomLength), check)) {
                error = "bad room code";
                return std::nullopt;
            }
            return welcome;
        }
        case kPicture: {
            // The header is the least a picture can have, and empty changes are allowed. Their
            // contents are not looked at here: ApplyChanges checks the spans.
            if (bytes.size() < kPictureHeader) {
                error = "bad message length";
                return std::nullopt;
            }
            Picture picture;
            picture.flags = bytes[1];
            picture.acknowledged = GetU32(bytes.data() + 2);
            picture.changes.assign(bytes.begin() + kPictureHeader, bytes.end());
            return picture;
        }
        case kText:
            return DecodeText(bytes, error);
        case kSeats: {
            if (!ExactSize(bytes, 3, error)) return std::nullopt;
            // 3 is the highest SeatState, so the casts below give only named states. A new state
            // means raising this limit.
            if (bytes[1] > 3 || bytes[2] > 3) {
                error = "bad seat state";
                return std::nullopt;
            }
            Seats seats;
            seats.seat[0] = static_cast<SeatState>(bytes[1]);
            seats.seat[1] = static_cast<SeatState>(bytes[2]);
            return seats;
        }
        case kEnd: {
            if (!ExactSize(bytes, 3, error)) return std::nullopt;
            // 4 is the highest EndReason; this limit has to grow with the enum.
            if (bytes[1] > 4) {
                error = "bad end reason";
                return std::nullopt;
            }
            return End{static_cast<EndReason>(bytes[1]), bytes[2]};
        }
        case kSay:
            // The type byte is known to exist, so begin() + 1 is valid even when the text is
            // empty. The text is not checked to be UTF-8.
            return Say{std::string(bytes.begin() + 1, bytes.end())};
        default:
            error = "unknown message type";
            return std::nullopt;
    }
}

// Turns "room_full: Both seats are taken" into "Both seats are taken": the colon is at 9 and the
// words start at 11. The result points into reason, so it lasts no longer than the caller's text.
std::string_view CloseWords(std::string_view reason) {
    const std::size_t colon = reason.find(": ");
    if (colon == 0 || colon == std::string_view::npos) return reason;
    for (std::size_t i = 0; i < colon; ++i) {
        // A code has only lowercase letters and underscores. A reason such as "Sorry: try later"
        // has a capital before the colon, so it is returned whole.
        if (!((reason[i] >= 'a' && reason[i] <= 'z') || reason[i] == '_')) return reason;
    }
    return reason.substr(colon + 2);
}

// Digits are copied as they are checked, so after a failure room may be partly overwritten.
// Capital letters are refused, which leaves one spelling for each code.
bool ParseRoom(std::string_view text, RoomCode& room) {
    if (text.size() != kRoomLength) return false;
    for (std::size_t i = 0; i < kRoomLength; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        room[i] = c;
    }
    return true;
}

// The array has no terminating zero, so the length must be given.
std::string RoomText(const RoomCode& room) { return std::string(room.data(), room.size()); }

}  // namespace net
