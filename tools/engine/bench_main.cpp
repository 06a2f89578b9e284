// engine-bench: time per move of each level (on one core, level 4 on every core unless --threads says
// otherwise), the positions it visits a second, and the peak memory of the process. The positions are those
// of games against the test opponent on a board of --size.
//   engine-bench [--games N] [--seed S] [--levels 1234] [--size WxH] [--threads T]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/mix.h"
#include "match.h"
#include "opponent.h"

namespace {

// Sums for one level over its games. Threads of 0 is handed on to the engine as it is, and seconds
// adds up the engine's own thinking only, so nodes divided by seconds leaves out the opponent's
// time.
struct Run {
    int width = 30, height = 17, threads = 0;
    std::vector<double> times;  // milliseconds a move
    std::uint64_t nodes = 0;
    double seconds = 0;
};

// One game of `level` against the opponent; the engine's think times and positions go to `run`.
void TimeGame(int level, std::uint64_t seed, bool engineFirst, Run& run) {
    // The two sides alternate until five in a row, a move with negative x, or a full board. Who
    // won is not recorded, since just the times matter here.
    engine::Position position;
    position.width = run.width;
    position.height = run.height;
    const int cells = position.width * position.height;
    for (int turn = 0; turn < cells; ++turn) {
        const int stone = turn % 2 == 0 ? 1 : 2;
        const bool engineTurn = (turn % 2 == 0) == engineFirst;
        engine::Move move;
        if (turn == 0) {
            // The first stone is set by the seed and never timed, even when the engine begins. On
            // 30x17 it lands at x 13..17 and y 6..10; on the smallest side, 5, the range is 0..4
            // and still fits.
            move = engine::Move{run.width / 2 - 2 + static_cast<int>(engine::Mix(seed) % 5),
                                run.height / 2 - 2 + static_cast<int>(engine::Mix(seed + 1) % 5)};
        } else if (engineTurn) {
            engine::Settings settings;
            settings.level = level;
            settings.seed = engine::Mix(seed + static_cast<std::uint64_t>(turn));
            settings.threads = run.threads;
            engine::Report report;
            // The clock encloses the engine's call alone, so neither the setup above nor the
            // bookkeeping below counts as thinking time.
            const auto start = std::chrono::steady_clock::now();
            move = engine::ChooseMove(position, stone, settings, nullptr, &report);
            const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
            run.times.push_back(spent.count());
            run.nodes += report.nodes;
            run.seconds += spent.count() / 1000.0;
        } else {
            move = opponent::ChooseMove(position, stone, engine::Mix(seed + static_cast<std::uint64_t>(turn)));
        }
        // A negative x stands for no move; the test has to come before the index is computed from
        // it.
        if (move.x < 0) return;
        position.cells[static_cast<std::size_t>(move.y * position.width + move.x)] = static_cast<std::uint8_t>(stone);
        // Only the stone just placed can have completed a line, so testing its cell is enough.
        if (match::MakesFive(position, move.x, move.y)) return;
    }
}

// Takes the sample nearest to the rank; the input must be in ascending order. With 20 samples, p =
// 90 gives 0.9 * 19 + 0.5 = 17.6, cut to index 17, the 18th smallest.
double Percentile(const std::vector<double>& sorted, double p) {
    // With no samples, size() - 1 below would wrap round to a huge index.
    if (sorted.empty()) return 0;
    const std::size_t at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    long games = 20, seed = 7, threads = 0;
    int width = 30, height = 17;
    std::string levels = "1234";
    for (int i = 1; i < argc; ++i) {
        // An option that comes last without its value fails this and ends up at the unknown
        // argument message.
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--games") == 0 && more)
            games = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--seed") == 0 && more)
            seed = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--levels") == 0 && more)
            levels = argv[++i];
        else if (std::strcmp(argv[i], "--threads") == 0 && more)
            threads = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--size") == 0 && more &&
                 std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2 && width >= 5 && height >= 5 &&
                 width <= engine::kMaxSide && height <= engine::kMaxSide)
            ++i;
        else {
            std::fprintf(stderr, "engine-bench: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    // Text that is not a number reads as 0 games and is refused here. The digit check is what lets
    // the loop below turn a character into a level by subtraction.
    if (games < 1 || games > 10000 || threads < 0 || threads > 1024 || levels.empty() ||
        levels.find_first_not_of("1234") != std::string::npos) {
        std::fprintf(stderr,
                     "engine-bench: --games 1..10000, --levels of the digits 1 to 4, --size WxH of 5..30, "
                     "--threads 0..1024\n");
        return 2;
    }
    std::printf("time per move, ms, on %dx%d (games against the test opponent)\n", width, height);
    std::printf("%-8s %7s %6s %8s %8s %8s %8s %8s %10s\n", "level", "threads", "moves", "mean", "median", "p90", "p99",
                "max", "nodes/s");
    // Each digit starts with a fresh Run, so levels do not mix; a digit given twice is measured
    // twice.
    for (char c : levels) {
        const int level = c - '0';
        Run run;
        run.width = width;
        run.height = height;
        run.threads = static_cast<int>(threads);
        // The seeds depend on the game number and not on the level, so every level meets the same
        // first stones. The engine begins the even games.
        for (long g = 0; g < games; ++g)
            TimeGame(level, engine::Mix(static_cast<std::uint64_t>(seed * 7919 + g)), g % 2 == 0, run);
        std::vector<double>& times = run.times;
        // Both Percentile and the maximum, read from times.back(), rely on this order.
        std::sort(times.begin(), times.end());
        double total = 0;
        for (double t : times) total += t;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        // This is for the printed column alone; the engine gets the 0 itself. hardware_concurrency
        // may return 0 when it cannot tell, hence the minimum of 1.
        const long used = threads > 0 ? threads : level == engine::kHighestLevel ? static_cast<long>(cores) : 1;
        std::printf("%-8d %7ld %6zu %8.2f %8.2f %8.2f %8.2f %8.2f %10.0f\n", level, used, times.size(),
                    times.empty() ? 0.0 : total / static_cast<double>(times.size()), Percentile(times, 50),
                    Percentile(times, 90), Percentile(times, 99), times.empty() ? 0.0 : times.back(),
                    run.seconds > 0 ? static_cast<double>(run.nodes) / run.seconds : 0.0);
        std::fflush(stdout);
    }
    // On Linux ru_maxrss is in KiB, so dividing by 1024 gives MiB. It is the peak of the whole
    // process, thus one figure for all the levels run.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
