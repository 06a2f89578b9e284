// Games between the engine's levels and the test opponent, for the match figures.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace match {

// A player: an engine level 1..4, or 0 for the test opponent. On one thread under its level's counts its
// games repeat; with more threads or a time a move they depend on the machine.
struct Player {
    int level = 0;
    int threads = 1;
    int milliseconds = 0;  // a move at most, in place of the level's counts; 0 for the counts
    std::string Name() const;
};

// A player from its name on the command line: the level, then "xT" for T threads and "@MS" for MS
// milliseconds a move ("4x3@500"). False when the text is not of that form.
bool ParsePlayer(const std::string& text, Player& player);

// Stones placed in turn before the players move, the first player's first, as offsets from the board's
// centre (width / 2, height / 2), so that one table serves boards of any size.
using Opening = std::vector<engine::Move>;

enum class Outcome { kFirstWins, kSecondWins, kDraw };

struct Game {
    Player first, second;  // `first` moves first
    int firstStone = 1;    // the stone `first` plays, 1 or 2
    std::uint64_t seed = 0;
    int width = 30, height = 17;
    Opening opening;  // none: one stone near the centre, by the seed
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

// An opening's stones on a board of width x height (`firstStone` the first player's), or false when one
// falls outside or on another.
bool Place(const Opening& opening, int firstStone, engine::Position& position);

// True when neither side has a four or an open three: no move of the next is forced.
bool Quiet(const engine::Position& position);

// `count` openings of `stones` stones, drawn from the seed within two cells of the centre, each stone next
// to one before it, quiet, and with a search's score for the side to move within `balance` (in the
// evaluation's units) on a 30 x 17 board, so that neither side begins with the game won; fewer when there are
// not that many.
std::vector<Opening> MakeOpenings(int count, int stones, int balance, std::uint64_t seed);

// The openings of a table, one a line ("dx,dy dx,dy ...", "#" beginning a comment); false with `error` set
// when a line is not of that form.
bool ReadOpenings(std::istream& in, std::vector<Opening>& openings, std::string& error);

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
// first); the tallies are a's. With openings, each two games in turn start from the next one, a and b each
// beginning once.
// The board is width x height.
Pairing Run(Player a, Player b, int games, std::uint64_t seed, int jobs, const std::vector<Opening>& openings = {},
            int width = 30, int height = 17);

}  // namespace match
