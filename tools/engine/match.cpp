#include "match.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "engine/mix.h"
#include "opponent.h"

namespace match {

namespace {

engine::Move Ask(const Player& player, const engine::Position& position, int stone, std::uint64_t seed) {
    if (player.level == 0) return opponent::ChooseMove(position, stone, seed);
    engine::Settings settings;
    settings.level = player.level;
    settings.seed = seed;
    settings.capped = false;  // the same games on any machine
    settings.threads = 1;
    return engine::ChooseMove(position, stone, settings);
}

}  // namespace

bool MakesFive(const engine::Position& position, int x, int y) {
    const int w = position.width, h = position.height;
    const auto at = [&](int cx, int cy) {
        return cx >= 0 && cy >= 0 && cx < w && cy < h ? position.cells[static_cast<std::size_t>(cy * w + cx)] : 0;
    };
    const int stone = at(x, y);
    if (stone == 0) return false;
    constexpr int kSteps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (const auto& step : kSteps) {
        int run = 1;
        for (int k = 1; at(x + k * step[0], y + k * step[1]) == stone; ++k) ++run;
        for (int k = 1; at(x - k * step[0], y - k * step[1]) == stone; ++k) ++run;
        if (run >= 5) return true;
    }
    return false;
}

Result Play(const Game& game) {
    engine::Position position;
    position.width = game.width;
    position.height = game.height;
    Result result;
    const int cells = game.width * game.height;
    // The first stone lands near the centre, by the seed, so that games differ from the start.
    const int x0 = game.width / 2 - 2 + static_cast<int>(engine::Mix(game.seed) % 5);
    const int y0 = game.height / 2 - 2 + static_cast<int>(engine::Mix(game.seed + 1) % 5);
    for (int turn = 0; turn < cells; ++turn) {
        const bool firstToMove = turn % 2 == 0;
        const int stone = firstToMove ? game.firstStone : engine::Other(game.firstStone);
        engine::Move move;
        if (turn == 0) {
            move = engine::Move{x0, y0};
        } else {
            move = Ask(firstToMove ? game.first : game.second, position, stone,
                       engine::Mix(game.seed + 2 + static_cast<std::uint64_t>(turn)));
        }
        const bool inside = move.x >= 0 && move.y >= 0 && move.x < game.width && move.y < game.height;
        if (!inside || position.cells[static_cast<std::size_t>(move.y * game.width + move.x)] != 0) {
            result.illegal = true;
            result.outcome = firstToMove ? Outcome::kSecondWins : Outcome::kFirstWins;
            return result;
        }
        position.cells[static_cast<std::size_t>(move.y * game.width + move.x)] = static_cast<std::uint8_t>(stone);
        result.moves = turn + 1;
        if (MakesFive(position, move.x, move.y)) {
            result.outcome = firstToMove ? Outcome::kFirstWins : Outcome::kSecondWins;
            return result;
        }
    }
    result.outcome = Outcome::kDraw;
    return result;
}

Pairing Run(Player a, Player b, int games, std::uint64_t seed, int jobs) {
    std::atomic<int> next{0};
    // [a first?][won, lost, drawn, illegal]
    std::array<std::array<std::atomic<int>, 4>, 2> counts{};
    const auto work = [&] {
        for (int g = next++; g < games; g = next++) {
            const bool aFirst = g % 2 == 0;
            Game game;
            game.first = aFirst ? a : b;
            game.second = aFirst ? b : a;
            game.firstStone = (g / 2) % 2 == 0 ? 1 : 2;
            game.seed = engine::Mix(seed * 1000003 + static_cast<std::uint64_t>(g));
            const Result result = Play(game);
            auto& mine = counts[aFirst ? 1 : 0];
            if (result.illegal) ++mine[3];
            const bool aWon = (result.outcome == Outcome::kFirstWins && aFirst) ||
                              (result.outcome == Outcome::kSecondWins && !aFirst);
            ++mine[result.outcome == Outcome::kDraw ? 2 : aWon ? 0 : 1];
        }
    };
    std::vector<std::thread> threads;
    for (int j = 0; j < (jobs < 1 ? 1 : jobs); ++j) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
    Pairing pairing;
    const auto tally = [&](int first) {
        const auto& c = counts[static_cast<std::size_t>(first)];
        return Tally{c[0].load(), c[1].load(), c[2].load(), c[3].load()};
    };
    pairing.first = tally(1);
    pairing.second = tally(0);
    pairing.all = Tally{pairing.first.wins + pairing.second.wins, pairing.first.losses + pairing.second.losses,
                        pairing.first.draws + pairing.second.draws, pairing.first.illegal + pairing.second.illegal};
    return pairing;
}

}  // namespace match
