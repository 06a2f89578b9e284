// The engine alone as a small WebAssembly module for the web page's Web Worker (web/engine_worker.js).
#include <emscripten/emscripten.h>

#include <cstring>

#include "engine/engine.h"

// The move for player in the width x height cells (row by row), packed as y * 256 + x, or -1 for none.
extern "C" EMSCRIPTEN_KEEPALIVE int vv_engine_choose(const std::uint8_t* cells, int width, int height, int player,
                                                     int level, unsigned seedHigh, unsigned seedLow) {
    if (width <= 0 || height <= 0 || width > engine::kMaxSide || height > engine::kMaxSide) return -1;
    engine::Position position;
    position.width = width;
    position.height = height;
    std::memcpy(position.cells.data(), cells, static_cast<std::size_t>(width * height));
    engine::Settings settings;
    settings.level = level;
    settings.threads = 1;  // the worker is one thread of its own
    settings.seed = (static_cast<std::uint64_t>(seedHigh) << 32) | seedLow;
    const engine::Move move = engine::ChooseMove(position, player, settings);
    return move.x < 0 ? -1 : move.y * 256 + move.x;
}
