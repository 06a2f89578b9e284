// Games between the engine's levels and the test opponent, for the match figures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace match {

// A player: an engine level 1..4 (on one thread, so that its games repeat), or 0 for the test opponent.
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
    // The share of the points, a draw counting half, in percent.
    double Rate() const {
        const int games = wins + losses + draws;
        return games == 0 ? 0.0 : 100.0 * (wins + draws / 2.0) / games;
    }
};

// A tally of a pairing, all of it and with each player beginning.
struct Pairing {
    Tally all, first, second;  // a's, all games and those where a moved first or second
};

// `games` games of `a` against `b` on `jobs` threads, a quarter with each of (a's stones 1 or 2) x (a or b
// first); the tallies are a's.
Pairing Run(Player a, Player b, int games, std::uint64_t seed, int jobs);

}  // namespace match
