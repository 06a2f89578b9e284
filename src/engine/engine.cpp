#include "engine/engine.h"

#include <cstddef>

namespace engine {

// First version: the empty cell nearest the centre.
Move ChooseMove(const Position& position, int player, const Settings& settings, const std::atomic<bool>* stop) {
    (void)player;
    (void)settings;
    (void)stop;
    Move best;
    int bestDistance = 0;
    const int w = position.width, h = position.height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return best;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (position.cells[static_cast<std::size_t>(y * w + x)] != 0) continue;
            const int d = (2 * x - w + 1) * (2 * x - w + 1) + (2 * y - h + 1) * (2 * y - h + 1);
            if (best.x < 0 || d < bestDistance) {
                best = Move{x, y};
                bestDistance = d;
            }
        }
    }
    return best;
}

}  // namespace engine
