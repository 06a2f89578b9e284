// engine-match: the match figures. Each pairing plays its games on all cores and prints the first
// player's wins, losses and draws and its share of the points (a draw counting half), all of them and with
// each player beginning.
//   engine-match [--games N] [--seed S] [--jobs J] [--size WxH] [--openings FILE] [A B]...
//   engine-match --make-openings N [--stones K] [--balance B] [--seed S]
// A, B: 0 (the test opponent) or a level 1..4, with "xT" for T threads and "@MS" for MS milliseconds a move
// (4x3@500); without pairs: every level against the opponent, and level 4 against level 3. --openings
// starts each two games from the next opening of the table, one with each player beginning; without it a
// game starts from one stone near the centre. --make-openings prints such a table: N quiet openings of K
// stones whose search score for the side to move is within B.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "match.h"

namespace {

bool ReadInt(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) return false;
    out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long games = 200, seed = 1, jobs = static_cast<long>(std::thread::hardware_concurrency());
    long make = 0, stones = 4, balance = 100;
    int width = 30, height = 17;
    std::string table;
    std::vector<match::Player> loose;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        long* target = nullptr;
        long low = 1, high = 1000000;
        if (std::strcmp(argv[i], "--games") == 0) {
            target = &games;
        } else if (std::strcmp(argv[i], "--seed") == 0) {
            target = &seed;
        } else if (std::strcmp(argv[i], "--jobs") == 0) {
            target = &jobs;
        } else if (std::strcmp(argv[i], "--make-openings") == 0) {
            target = &make;
            high = 10000;
        } else if (std::strcmp(argv[i], "--stones") == 0) {
            target = &stones;
            low = 2, high = 9;
        } else if (std::strcmp(argv[i], "--balance") == 0) {
            target = &balance;
            low = 0, high = 30000;
        } else if (std::strcmp(argv[i], "--openings") == 0 && more) {
            table = argv[++i];
            continue;
        } else if (std::strcmp(argv[i], "--size") == 0) {
            if (!more || std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2 || width < 5 || height < 5 ||
                width > engine::kMaxSide || height > engine::kMaxSide) {
                std::fprintf(stderr, "engine-match: --size takes WxH, each from 5 to %d\n", engine::kMaxSide);
                return 2;
            }
            ++i;
            continue;
        }
        long value = 0;
        match::Player player;
        if (target != nullptr) {
            if (!more || !ReadInt(argv[i + 1], low, high, value)) {
                std::fprintf(stderr, "engine-match: %s needs a number from %ld to %ld\n", argv[i], low, high);
                return 2;
            }
            *target = value;
            ++i;
        } else if (match::ParsePlayer(argv[i], player)) {
            loose.push_back(player);
        } else {
            std::fprintf(stderr, "engine-match: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (make > 0) {
        std::printf(
            "# %ld quiet openings of %ld stones, search score within %ld (engine-match --make-openings "
            "%ld --stones %ld --balance %ld --seed %ld)\n",
            make, stones, balance, make, stones, balance, seed);
        for (const match::Opening& opening :
             match::MakeOpenings(static_cast<int>(make), static_cast<int>(stones), static_cast<int>(balance),
                                 static_cast<std::uint64_t>(seed))) {
            for (std::size_t k = 0; k < opening.size(); ++k)
                std::printf("%s%d,%d", k == 0 ? "" : " ", opening[k].x, opening[k].y);
            std::printf("\n");
        }
        return 0;
    }
    if (loose.size() % 2 != 0) {
        std::fprintf(stderr, "engine-match: players come in pairs\n");
        return 2;
    }
    std::vector<match::Opening> openings;
    if (!table.empty()) {
        std::ifstream in(table);
        std::string error;
        if (!in) {
            std::fprintf(stderr, "engine-match: cannot read %s\n", table.c_str());
            return 2;
        }
        if (!match::ReadOpenings(in, openings, error)) {
            std::fprintf(stderr, "engine-match: %s: %s\n", table.c_str(), error.c_str());
            return 2;
        }
        for (const match::Opening& opening : openings) {
            engine::Position position;
            position.width = width;
            position.height = height;
            if (!match::Place(opening, 1, position)) {
                std::fprintf(stderr, "engine-match: %s: an opening does not fit a %dx%d board\n", table.c_str(), width,
                             height);
                return 2;
            }
        }
    }
    std::vector<std::pair<match::Player, match::Player>> pairs;
    for (std::size_t i = 0; i < loose.size(); i += 2) pairs.emplace_back(loose[i], loose[i + 1]);
    if (pairs.empty()) {
        for (int level : {4, 3, 2, 1}) pairs.push_back({match::Player{level}, match::Player{0}});
        pairs.push_back({match::Player{4}, match::Player{3}});
    }
    if (jobs < 1) jobs = 1;
    for (const auto& [first, second] : pairs) {
        const match::Pairing pairing =
            match::Run(first, second, static_cast<int>(games), static_cast<std::uint64_t>(seed), static_cast<int>(jobs),
                       openings, width, height);
        const auto line = [](const char* what, const match::Tally& tally) {
            std::printf("  %-22s %3d won, %3d lost, %3d drawn: %5.1f%%%s\n", what, tally.wins, tally.losses,
                        tally.draws, tally.Rate(), tally.illegal ? "  ILLEGAL MOVES" : "");
        };
        std::printf("%s against %s, %ld games on %dx%d%s\n", first.Name().c_str(), second.Name().c_str(), games, width,
                    height, openings.empty() ? "" : (", from " + table).c_str());
        line("all:", pairing.all);
        line("as the first player:", pairing.first);
        line("as the second player:", pairing.second);
        std::fflush(stdout);
    }
    return 0;
}
