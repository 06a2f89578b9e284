// engine-bench: time per move of each level on one core, and the peak memory of the process.
// The positions are those of games against the test opponent; every level plays the same games.
//   engine-bench [--games N] [--seed S] [--levels 123]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/mix.h"
#include "match.h"
#include "opponent.h"

namespace {

// One game of `level` against the opponent; the engine's think times go to `times` (milliseconds).
void TimeGame(int level, std::uint64_t seed, bool engineFirst, std::vector<double>& times) {
    engine::Position position;
    position.width = 30;
    position.height = 17;
    const int cells = position.width * position.height;
    for (int turn = 0; turn < cells; ++turn) {
        const int stone = turn % 2 == 0 ? 1 : 2;
        const bool engineTurn = (turn % 2 == 0) == engineFirst;
        engine::Move move;
        if (turn == 0) {
            move = engine::Move{13 + static_cast<int>(engine::Mix(seed) % 5),
                                6 + static_cast<int>(engine::Mix(seed + 1) % 5)};
        } else if (engineTurn) {
            engine::Settings settings;
            settings.level = level;
            settings.seed = engine::Mix(seed + static_cast<std::uint64_t>(turn));
            const auto start = std::chrono::steady_clock::now();
            move = engine::ChooseMove(position, stone, settings);
            const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
            times.push_back(spent.count());
        } else {
            move = opponent::ChooseMove(position, stone, engine::Mix(seed + static_cast<std::uint64_t>(turn)));
        }
        if (move.x < 0) return;
        position.cells[static_cast<std::size_t>(move.y * position.width + move.x)] = static_cast<std::uint8_t>(stone);
        if (match::MakesFive(position, move.x, move.y)) return;
    }
}

double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const std::size_t at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    long games = 20, seed = 7;
    std::string levels = "123";
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--games") == 0 && more)
            games = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--seed") == 0 && more)
            seed = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--levels") == 0 && more)
            levels = argv[++i];
        else {
            std::fprintf(stderr, "engine-bench: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (games < 1 || games > 10000 || levels.find_first_not_of("123") != std::string::npos) {
        std::fprintf(stderr, "engine-bench: --games 1..10000, --levels of the digits 1, 2, 3\n");
        return 2;
    }
    std::printf("time per move on one core, ms (games against the test opponent)\n");
    std::printf("%-8s %6s %8s %8s %8s %8s %8s\n", "level", "moves", "mean", "median", "p90", "p99", "max");
    for (char c : levels) {
        const int level = c - '0';
        std::vector<double> times;
        for (long g = 0; g < games; ++g)
            TimeGame(level, engine::Mix(static_cast<std::uint64_t>(seed * 7919 + g)), g % 2 == 0, times);
        std::sort(times.begin(), times.end());
        double total = 0;
        for (double t : times) total += t;
        std::printf("%-8d %6zu %8.2f %8.2f %8.2f %8.2f %8.2f\n", level, times.size(),
                    times.empty() ? 0.0 : total / static_cast<double>(times.size()), Percentile(times, 50),
                    Percentile(times, 90), Percentile(times, 99), times.empty() ? 0.0 : times.back());
        std::fflush(stdout);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
