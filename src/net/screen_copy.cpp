// Screen changes as spans of new bytes between runs of unchanged ones, deflated with zlib when large.
#include "net/screen_copy.h"

#include <zlib.h>

#include <cstring>

namespace net {
namespace {

// A run of unchanged bytes shorter than a span's header is cheaper sent than skipped.
constexpr std::size_t kMinSkip = 5;
// Below this, deflating saves too little to be worth the time.
constexpr std::size_t kDeflateFrom = 256;
// A span's length travels in two bytes, so a longer run of changes has to be split.
constexpr std::size_t kMaxSpan = 0xFFFF;

void PutU16(std::vector<std::uint8_t>& out, std::size_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// The first differing byte at or after i, compared eight bytes at a time; kScreenBytes when none.
std::size_t NextDifference(const ScreenCopy& a, const ScreenCopy& b, std::size_t i) {
    while (i + 8 <= kScreenBytes) {
        std::uint64_t x, y;
        // Copying into integers avoids unaligned reads. Only equality is tested, so the machine's
        // byte order does not matter.
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        // The difference is somewhere in these eight bytes; the loop below finds the exact one.
        if (x != y) break;
        i += 8;
    }
    while (i < kScreenBytes && a[i] == b[i]) ++i;
    return i;
}

// Each span is a skip count, a length and the new bytes. If bytes 10 and 13 differ, the gap of 2
// is too short to skip, so one span goes out: skip 10, length 4, bytes 10 to 13. Equal screens
// give an empty result.
std::vector<std::uint8_t> Spans(const ScreenCopy& have, const ScreenCopy& want) {
    std::vector<std::uint8_t> out;
    std::size_t end = 0;  // end of the previous span
    std::size_t i = NextDifference(have, want, 0);
    while (i < kScreenBytes) {
        const std::size_t start = i;
        std::size_t last = i + 1;  // one past the last differing byte of this span
        for (;;) {
            const std::size_t next = NextDifference(have, want, last);
            // The span ends when no difference is left, when the unchanged gap is at least
            // kMinSkip, or when taking in the next byte would make the length overflow its two
            // bytes.
            if (next >= kScreenBytes || next - last >= kMinSkip || next + 1 - start > kMaxSpan) {
                // The outer loop starts its next span here, so this difference is not searched for
                // again.
                i = next;
                break;
            }
            last = next + 1;
        }
        // The skip counts from the end of the previous span, as ApplyChanges expects, not from the
        // start of the screen.
        PutU16(out, start - end);
        PutU16(out, last - start);
        out.insert(out.end(), want.begin() + static_cast<std::ptrdiff_t>(start),
                   want.begin() + static_cast<std::ptrdiff_t>(last));
        end = last;
    }
    return out;
}

std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& raw) {
    // The worst-case size, so compress2 has enough room; it then sets size to the length really
    // used. Level 1 is zlib's fastest. An empty result means failure, and MakeChanges then sends
    // the raw spans.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 1) != Z_OK) return {};
    out.resize(size);
    return out;
}

bool Inflate(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, std::string& error) {
    // The buffer is the limit: a small input that would expand beyond kMaxChangeBytes stops there.
    out.resize(kMaxChangeBytes);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        error = "cannot inflate";
        return false;
    }
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    const std::size_t produced = out.size() - z.avail_out;
    // Called before the result is judged, so zlib's state is freed on failure too.
    inflateEnd(&z);
    if (result != Z_STREAM_END) {
        // A full output buffer means too much data; otherwise the stream is cut short or damaged.
        error = result == Z_BUF_ERROR && z.avail_out == 0 ? "changes too large" : "bad compressed changes";
        return false;
    }
    out.resize(produced);
    return true;
}

}  // namespace

// The caller must send deflated along with the bytes, since nothing in them tells the two forms
// apart.
std::vector<std::uint8_t> MakeChanges(const ScreenCopy& have, const ScreenCopy& want, bool& deflated) {
    std::vector<std::uint8_t> raw = Spans(have, want);
    deflated = false;
    if (raw.size() < kDeflateFrom) return raw;
    std::vector<std::uint8_t> packed = Deflate(raw);
    // Packed bytes are used only when they are fewer than the raw ones.
    if (packed.empty() || packed.size() >= raw.size()) return raw;
    deflated = true;
    return packed;
}

// Spans are written as they are read, so after a failure copy may hold some of the changes. Empty
// raw changes succeed and leave it as it was.
bool ApplyChanges(ScreenCopy& copy, const std::vector<std::uint8_t>& changes, bool deflated, std::string& error) {
    std::vector<std::uint8_t> inflated;
    if (deflated && !Inflate(changes, inflated, error)) return false;
    const std::vector<std::uint8_t>& spans = deflated ? inflated : changes;
    if (spans.size() > kMaxChangeBytes) {
        error = "changes too large";
        return false;
    }
    std::size_t pos = 0;
    std::size_t at = 0;
    while (at < spans.size()) {
        if (spans.size() - at < 4) {
            error = "cut-off span";
            return false;
        }
        const std::size_t skip = spans[at] | static_cast<std::size_t>(spans[at + 1]) << 8;
        const std::size_t length = spans[at + 2] | static_cast<std::size_t>(spans[at + 3]) << 8;
        at += 4;
        if (spans.size() - at < length) {
            error = "cut-off span";
            return false;
        }
        // The order matters: pos never passes kScreenBytes, and skip is tested first, so neither
        // unsigned subtraction can wrap around.
        if (skip > kScreenBytes - pos || length > kScreenBytes - pos - skip) {
            error = "span past the end of the screen";
            return false;
        }
        pos += skip;
        std::memcpy(copy.data() + pos, spans.data() + at, length);
        pos += length;
        at += length;
    }
    return true;
}

}  // namespace net
