// engine-match: the match figures. Each pairing plays its games on all cores and prints the first
// player's wins, losses and draws.
//   engine-match [--games N] [--seed S] [--jobs J] [A B]...   A, B: 0 (the test opponent) or a level 1..3;
//   without pairs: every level against the opponent, and level 3 against level 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    std::vector<std::pair<int, int>> pairs;
    std::vector<int> loose;
    for (int i = 1; i < argc; ++i) {
        long* target = nullptr;
        if (std::strcmp(argv[i], "--games") == 0)
            target = &games;
        else if (std::strcmp(argv[i], "--seed") == 0)
            target = &seed;
        else if (std::strcmp(argv[i], "--jobs") == 0)
            target = &jobs;
        long value = 0;
        if (target != nullptr) {
            if (i + 1 >= argc || !ReadInt(argv[i + 1], 1, 1000000, value)) {
                std::fprintf(stderr, "engine-match: %s needs a number from 1 to 1000000\n", argv[i]);
                return 2;
            }
            *target = value;
            ++i;
        } else if (ReadInt(argv[i], 0, 3, value)) {
            loose.push_back(static_cast<int>(value));
        } else {
            std::fprintf(stderr, "engine-match: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (loose.size() % 2 != 0) {
        std::fprintf(stderr, "engine-match: players come in pairs\n");
        return 2;
    }
    for (std::size_t i = 0; i < loose.size(); i += 2) pairs.emplace_back(loose[i], loose[i + 1]);
    if (pairs.empty()) pairs = {{3, 0}, {2, 0}, {1, 0}, {3, 2}};
    if (jobs < 1) jobs = 1;
    for (const auto& [a, b] : pairs) {
        const match::Player first{a}, second{b};
        const match::Tally tally = match::Run(first, second, static_cast<int>(games), static_cast<std::uint64_t>(seed),
                                              static_cast<int>(jobs));
        std::printf("%-8s against %-8s  %3ld games: %3d won, %3d lost, %3d drawn (%.1f%% won)%s\n",
                    first.Name().c_str(), second.Name().c_str(), games, tally.wins, tally.losses, tally.draws,
                    100.0 * tally.wins / static_cast<double>(games), tally.illegal ? "  ILLEGAL MOVES" : "");
        std::fflush(stdout);
    }
    return 0;
}
