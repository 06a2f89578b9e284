/*
 * Plays games between engine levels and the test opponent, and prepares the openings they start
 * from. Run hands out game numbers to its threads; for each, Play sets up a position of its own,
 * lays the opening, asks the players in turn and judges every answer before the next. The threads
 * meet in the game counter and the tallies, which are atomic. Openings are either read from a
 * table or drawn at random, and the drawn ones must pass the cheap tests of the position before a
 * search weighs them. Everything random derives from the seed passed in.
 */
#include "match.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/board.h"
#include "engine/mix.h"
#include "engine/search.h"
#include "opponent.h"

namespace match {

namespace {

// Level 0 goes to the test opponent, which gets the seed but neither threads nor a time;
// ParsePlayer refuses such settings for it.
engine::Move Ask(const Player& player, const engine::Position& position, int stone, std::uint64_t seed) {
    if (player.level == 0) return opponent::ChooseMove(position, stone, seed);
    engine::Settings settings;
    settings.level = player.level;
    settings.seed = seed;
    settings.capped = false;  // the same games on any machine
    settings.threads = player.threads;
    settings.budget = std::chrono::milliseconds(player.milliseconds);
    return engine::ChooseMove(position, stone, settings);
}

// Rebuilds the engine's board from the plain cells. The stones go in row by row, not in the order
// they were played, so the callers may rely on what stands on the board but not on its move
// history.
std::unique_ptr<engine::Board> BoardOf(const engine::Position& position) {
    auto board = std::make_unique<engine::Board>(position.width, position.height);
    for (int y = 0; y < position.height; ++y) {
        for (int x = 0; x < position.width; ++x) {
            const std::uint8_t stone = position.cells[static_cast<std::size_t>(y * position.width + x)];
            if (stone != 0) board->Place(board->Index(x, y), stone);
        }
    }
    return board;
}

}  // namespace

// Names just what differs from the defaults: level 4 with 3 threads and 500 ms gives "level 4, 3
// threads, 500 ms a move".
std::string Player::Name() const {
    if (level == 0) return "opponent";
    std::string name = "level " + std::to_string(level);
    if (threads != 1) name += ", " + std::to_string(threads) + " threads";
    if (milliseconds > 0) name += ", " + std::to_string(milliseconds) + " ms a move";
    return name;
}

// Splits the text at the two marks: in "4x3@500" x is at 1 and @ at 3, so the parts are "4", "3"
// and "500". The result is built in a local, and player stays untouched on failure.
bool ParsePlayer(const std::string& text, Player& player) {
    // The whole part must be a number within the range. The test for an empty part is needed
    // because strtol stops at once there, with *end already the terminator, and "4x" would look
    // well formed but for its value.
    const auto number = [](const std::string& part, long low, long high, int& out) {
        char* end = nullptr;
        const long value = std::strtol(part.c_str(), &end, 10);
        if (part.empty() || *end != '\0' || value < low || value > high) return false;
        out = static_cast<int>(value);
        return true;
    };
    const std::size_t x = text.find('x'), at = text.find('@');
    // The threads come before the time. With "4@500x3" the length at - x - 1 below would wrap
    // round.
    if (x != std::string::npos && at != std::string::npos && at < x) return false;
    Player parsed;
    // npos is the largest size_t, so min picks whichever mark comes first, or the whole text when
    // there is none.
    if (!number(text.substr(0, std::min(x, at)), 0, engine::kHighestLevel, parsed.level)) return false;
    if (x != std::string::npos &&
        !number(text.substr(x + 1, at == std::string::npos ? at : at - x - 1), 1, 256, parsed.threads))
        return false;
    if (at != std::string::npos && !number(text.substr(at + 1), 1, 600000, parsed.milliseconds)) return false;
    // The opponent accepts only the default values: "0x1" passes, "0x2" does not.
    if (parsed.level == 0 && (parsed.threads != 1 || parsed.milliseconds != 0)) return false;
    player = parsed;
    return true;
}

// Writes the stones as it goes, so after false the position keeps those laid before the bad one
// and should be dropped, as the callers here do. On 30x17 the centre is (15, 8), and the offset
// (-2, 1) lands on (13, 9).
bool Place(const Opening& opening, int firstStone, engine::Position& position) {
    for (std::size_t i = 0; i < opening.size(); ++i) {
        const int x = position.width / 2 + opening[i].x, y = position.height / 2 + opening[i].y;
        if (x < 0 || y < 0 || x >= position.width || y >= position.height) return false;
        std::uint8_t& cell = position.cells[static_cast<std::size_t>(y * position.width + x)];
        if (cell != 0) return false;
        cell = static_cast<std::uint8_t>(i % 2 == 0 ? firstStone : engine::Other(firstStone));
    }
    return true;
}

// A four shows as a cell that would make five, an open three as a cell that would make an open
// four. One such cell of either player is enough to fail.
bool Quiet(const engine::Position& position) {
    const auto board = BoardOf(position);
    for (int player = 1; player <= 2; ++player)
        if (board->Count(player, engine::kCellFive) > 0 || board->Count(player, engine::kCellOpenFour) > 0)
            return false;
    return true;
}

std::vector<Opening> MakeOpenings(int count, int stones, int balance, std::uint64_t seed) {
    std::vector<Opening> openings;
    std::uint64_t state = seed;
    // Each call advances the shared state, so adding, dropping or reordering draws changes all the
    // openings that follow for a given seed.
    const auto draw = [&](int n) { return static_cast<int>(engine::SplitMix(state) % static_cast<std::uint64_t>(n)); };
    // Few stones have few quiet openings: the draws end, at a thousand tries an opening, with those found.
    for (long tries = 0; static_cast<int>(openings.size()) < count && tries < 1000L * count; ++tries) {
        // Braces evaluate from left to right, so x is drawn before y with any compiler. Function
        // arguments would not promise that order.
        Opening opening{engine::Move{draw(5) - 2, draw(5) - 2}};
        while (static_cast<int>(opening.size()) < stones) {
            // A reference into the vector, which push_back may invalidate; it is last used for the
            // cell, before the push. A step of (0, 0) yields the same stone again and is rejected
            // as taken.
            const engine::Move& near = opening[static_cast<std::size_t>(draw(static_cast<int>(opening.size())))];
            const engine::Move cell{near.x + draw(3) - 1, near.y + draw(3) - 1};
            const bool taken = std::any_of(opening.begin(), opening.end(),
                                           [&](const engine::Move& m) { return m.x == cell.x && m.y == cell.y; });
            if (!taken && std::abs(cell.x) <= 2 && std::abs(cell.y) <= 2) opening.push_back(cell);
        }
        engine::Position position;
        position.width = 30;
        position.height = 17;
        if (!Place(opening, 1, position) || !Quiet(position)) continue;
        // Compares the filled cells rather than the lists: two openings that swap stones of the
        // same side reach one position and count as one.
        const bool duplicate = std::any_of(openings.begin(), openings.end(), [&](const Opening& other) {
            engine::Position seen;
            seen.width = 30;
            seen.height = 17;
            return Place(other, 1, seen) && seen.cells == position.cells;
        });
        if (duplicate) continue;
        // The score of the side to move (the second player after an odd number of stones) after a search of
        // some depth tells the balance.
        auto board = BoardOf(position);
        engine::SearchOptions options;
        options.tableBits = 18;
        // Stone 1 was laid first, so after 3 stones (1, 2, 1) stone 2 is to move, and after 4
        // stone 1. The search comes last because the tests above are cheaper.
        const engine::SearchResult result =
            engine::Search(*board, stones % 2 == 0 ? 1 : 2, engine::Limits{8, 200000}, options);
        if (std::abs(result.score) <= balance) openings.push_back(opening);
    }
    return openings;
}

// Appends to openings without clearing it; those read before a bad line remain there when it
// returns false.
bool ReadOpenings(std::istream& in, std::vector<Opening>& openings, std::string& error) {
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        Opening opening;
        for (std::string word; words >> word;) {
            engine::Move move;
            char comma = 0, rest = 0;
            std::istringstream parts(word);
            // The read into rest must fail: it catches leftovers, as in "1,2,3". The limit of 14
            // ignores the board; on one 17 high, a dy beyond 8 falls outside, and Place refuses
            // it.
            if (!(parts >> move.x >> comma >> move.y) || comma != ',' || parts >> rest || std::abs(move.x) > 14 ||
                std::abs(move.y) > 14) {
                error = "line " + std::to_string(number) + ": " + word + " is not dx,dy within 14 of the centre";
                return false;
            }
            opening.push_back(move);
        }
        // Blank and comment lines give no opening but still count in the line number of an error.
        if (!opening.empty()) openings.push_back(opening);
    }
    if (openings.empty()) error = "no openings";
    return !openings.empty();
}

bool MakesFive(const engine::Position& position, int x, int y) {
    const int w = position.width, h = position.height;
    const auto at = [&](int cx, int cy) {
        // Cells outside read as 0, like empty ones, so a walk along a line of stones stops at the
        // edge without a test of its own.
        return cx >= 0 && cy >= 0 && cx < w && cy < h ? position.cells[static_cast<std::size_t>(cy * w + cx)] : 0;
    };
    const int stone = at(x, y);
    // Without this, an empty cell would match the zeros outside the board and the walks below
    // would never stop.
    if (stone == 0) return false;
    constexpr int kSteps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (const auto& step : kSteps) {
        // The stone itself counts once, then both directions add to it: three on one side and one
        // on the other give 1 + 3 + 1 = 5.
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
    // Without an opening the first stone lands near the centre, by the seed, so that games differ from the start.
    const int x0 = game.width / 2 - 2 + static_cast<int>(engine::Mix(game.seed) % 5);
    const int y0 = game.height / 2 - 2 + static_cast<int>(engine::Mix(game.seed + 1) % 5);
    const int given = game.opening.empty() ? 0 : static_cast<int>(game.opening.size());
    // An opening that does not fit returns the default result, a draw of 0 moves.
    if (given > 0 && !Place(game.opening, game.firstStone, position)) return result;  // the caller fits them
    // The opening's stones count as turns, so the parity goes on from them: after 3 stones, turn 3
    // belongs to the second player.
    for (int turn = given; turn < cells; ++turn) {
        const bool firstToMove = turn % 2 == 0;
        const int stone = firstToMove ? game.firstStone : engine::Other(game.firstStone);
        engine::Move move;
        if (turn == 0) {
            move = engine::Move{x0, y0};
        } else {
            // Offsets 0 and 1 of the seed went to the first stone, so the moves start beyond them
            // and each turn has its own.
            move = Ask(firstToMove ? game.first : game.second, position, stone,
                       engine::Mix(game.seed + 2 + static_cast<std::uint64_t>(turn)));
        }
        // Must be known before the cell is indexed below. A bad move ends the game as a loss for
        // its player, and moves keeps the count before it.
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

Pairing Run(Player a, Player b, int games, std::uint64_t seed, int jobs, const std::vector<Opening>& openings,
            int width, int height) {
    std::atomic<int> next{0};
    // [a first?][won, lost, drawn, illegal]
    std::array<std::array<std::atomic<int>, 4>, 2> counts{};
    const auto work = [&] {
        // The atomic increment gives each game to one thread. What a game is follows from g alone,
        // so the number of jobs does not change the list of games.
        for (int g = next++; g < games; g = next++) {
            const bool aFirst = g % 2 == 0;
            Game game;
            game.first = aFirst ? a : b;
            game.second = aFirst ? b : a;
            // Over four games: a begins with 1, b begins with 1, a begins with 2, b begins with 2.
            // Thus a holds stones 1, 2, 2, 1.
            game.firstStone = (g / 2) % 2 == 0 ? 1 : 2;
            game.seed = engine::Mix(seed * 1000003 + static_cast<std::uint64_t>(g));
            game.width = width;
            game.height = height;
            // g / 2 gives both games of a couple the same opening, and the table starts again at
            // its end: with 3 openings, games 6 and 7 use the first one.
            if (!openings.empty()) game.opening = openings[static_cast<std::size_t>(g / 2) % openings.size()];
            const Result result = Play(game);
            auto& mine = counts[aFirst ? 1 : 0];
            // Counted on top of the win or loss below, whichever player made the bad move, so
            // wins, losses and draws alone add up to the games.
            if (result.illegal) ++mine[3];
            const bool aWon = (result.outcome == Outcome::kFirstWins && aFirst) ||
                              (result.outcome == Outcome::kSecondWins && !aFirst);
            ++mine[result.outcome == Outcome::kDraw ? 2 : aWon ? 0 : 1];
        }
    };
    std::vector<std::thread> threads;
    for (int j = 0; j < (jobs < 1 ? 1 : jobs); ++j) threads.emplace_back(work);
    // All threads must have ended before the counts are read, or the tallies could miss games
    // still in play.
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
