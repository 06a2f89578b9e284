// libFuzzer target for the brain's protocol: input split into lines; no crash, one line per answer, and
// every move it answers lands on a cell that was empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "pbrain/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The move is the first empty cell: the parser is under test here, not the engine.
    pbrain::Brain brain(
        [](const engine::Position& position, const pbrain::Allowance&) {
            for (int i = 0; i < position.width * position.height; ++i)
                if (position.cells[static_cast<std::size_t>(i)] == 0)
                    return engine::Move{i % position.width, i / position.width};
            return engine::Move{};
        },
        "name=\"fuzz\"");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size() && !brain.Ended()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        out.clear();
        brain.Feed(text.substr(start, end - start), out);
        for (const std::string& answer : out) {
            if (answer.empty() || answer.find('\n') != std::string::npos || answer.size() > 200) std::abort();
            if (answer[0] < '0' || answer[0] > '9') continue;
            // A move: on the board, and the brain's stone is there now.
            const engine::Position& after = brain.Board();
            const std::size_t comma = answer.find(',');
            if (comma == std::string::npos) std::abort();
            const int x = std::atoi(answer.c_str()), y = std::atoi(answer.c_str() + comma + 1);
            if (x < 0 || y < 0 || x >= after.width || y >= after.height) std::abort();
            if (after.cells[static_cast<std::size_t>(y * after.width + x)] != 1) std::abort();
        }
        start = end + 1;
    }
    return 0;
}
