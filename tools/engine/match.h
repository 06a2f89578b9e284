// Games between the engine's levels and the test opponent, for the match figures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace match {

// A player: an engine level 1..3, or 0 for the test opponent.
struct Player {
    int level = 0;
    std::string Name() const { return level == 0 ? "opponent" : "level " + std::to_string(level); }
};

enum class Outcome { kFirstWins, kSecondWins, kDraw };

struct Game {
    Player first, second;  // `first` moves first
    int firstStone = 1;    // the stone `first` plays, 1 or 2
    std::uint64_t seed = 0;
    int width = 30, height = 17;
};

struct Result {
    Outcome outcome = Outcome::kDraw;
    int moves = 0;
    bool illegal = false;  // a player answered with a taken or outside cell: it lost
};

// One game, the same for the same seed. Every move is checked; a winner is a line of five or more.
Result Play(const Game& game);

// True when the stone at (x, y) is part of a line of five or more of its owner.
bool MakesFive(const engine::Position& position, int x, int y);

struct Tally {
    int wins = 0, losses = 0, draws = 0, illegal = 0;
};

// `games` games of `a` against `b` on `jobs` threads, a quarter with each of (a's stones 1 or 2) x (a or b
// first); the tally is a's.
Tally Run(Player a, Player b, int games, std::uint64_t seed, int jobs);

}  // namespace match
