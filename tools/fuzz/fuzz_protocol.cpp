// libFuzzer target for the online match's message parser and screen changes: whatever the bytes, no crash,
// and what parses writes back as the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "net/screen_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::string error;
    if (const auto client = net::DecodeClient(bytes, error)) {
        if (net::Encode(*client) != std::vector<std::uint8_t>(data, data + size)) std::abort();
    } else if (error.empty() || error.find('\n') != std::string::npos) {
        std::abort();
    }
    error.clear();
    if (const auto server = net::DecodeServer(bytes, error)) {
        if (const auto* picture = std::get_if<net::Picture>(&*server)) {
            static net::ScreenCopy copy{};
            std::string why;
            const bool deflated = (picture->flags & net::kPictureDeflated) != 0;
            if (!net::ApplyChanges(copy, picture->changes, deflated, why) && why.empty()) std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
