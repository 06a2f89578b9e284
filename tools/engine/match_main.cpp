// engine-match: the match figures. Each pairing plays its games on all cores and prints the first
// player's wins, losses and draws and its share of the points (a draw counting half), all of them and with
// each player beginning.
//   engine-match [--games N] [--seed S] [--jobs J] [A B]...   A, B: 0 (the test opponent) or a level 1..4;
//   without pairs: every level against the opponent, and level 4 against level 3.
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
        } else if (ReadInt(argv[i], 0, engine::kHighestLevel, value)) {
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
    if (pairs.empty()) pairs = {{4, 0}, {3, 0}, {2, 0}, {1, 0}, {4, 3}};
    if (jobs < 1) jobs = 1;
    for (const auto& [a, b] : pairs) {
        const match::Player first{a}, second{b};
        const match::Pairing pairing = match::Run(first, second, static_cast<int>(games),
                                                  static_cast<std::uint64_t>(seed), static_cast<int>(jobs));
        const auto line = [](const char* what, const match::Tally& tally) {
            std::printf("  %-22s %3d won, %3d lost, %3d drawn: %5.1f%%%s\n", what, tally.wins, tally.losses,
                        tally.draws, tally.Rate(), tally.illegal ? "  ILLEGAL MOVES" : "");
        };
        std::printf("%s against %s, %ld games\n", first.Name().c_str(), second.Name().c_str(), games);
        line("all:", pairing.all);
        line("as the first player:", pairing.first);
        line("as the second player:", pairing.second);
        std::fflush(stdout);
    }
    return 0;
}
