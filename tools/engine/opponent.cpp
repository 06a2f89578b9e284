#include "opponent.h"

#include <array>
#include <cstddef>
#include <memory>

#include "engine/board.h"
#include "engine/mix.h"

namespace opponent {

namespace {

// What making a shape is worth, and what taking it from the other side is worth.
// clang-format off
constexpr std::array<int, engine::kCellShapes> kAttack{
//  none  three  three-three  four  four-three  open four  five
    0,    900,   6000,        1000, 30000,      200000,    4000000};
constexpr std::array<int, engine::kCellShapes> kDefence{
    0,    700,   4000,        800,  15000,      100000,    1000000};
// clang-format on

}  // namespace

engine::Move ChooseMove(const engine::Position& position, int player, std::uint64_t seed) {
    const int w = position.width, h = position.height;
    if (w < 1 || h < 1 || w > engine::kMaxSide || h > engine::kMaxSide || (player != 1 && player != 2)) return {};
    auto board = std::make_unique<engine::Board>(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t stone = position.cells[static_cast<std::size_t>(y * w + x)];
            if (stone == 1 || stone == 2) board->Place(board->Index(x, y), stone);
        }
    }
    if (board->Full()) return {};
    if (board->Stones() == 0) return engine::Move{w / 2, h / 2};
    const int other = engine::Other(player);
    long best = -1;
    int bestCell = -1;
    const int* cells = board->Cells();
    for (int i = 0; i < board->CellCount(); ++i) {
        const int cell = cells[i];
        if (!board->Empty(cell)) continue;
        long score = kAttack[board->Shape(cell, player)] + kDefence[board->Shape(cell, other)];
        score += 10L * (board->Value(cell, player) + board->Value(cell, other));
        if (board->Near(cell) == 0) score -= 1000;
        const std::uint64_t salt = engine::kGoldenGamma * static_cast<unsigned>(cell);
        score += static_cast<long>(engine::Scramble(seed ^ salt) % 20);
        if (score > best) {
            best = score;
            bestCell = cell;
        }
    }
    return engine::Move{board->X(bestCell), board->Y(bestCell)};
}

}  // namespace opponent
