// Timing records for the benchmark build: each SIGUSR1 writes one line about the period since the last.
#include "platform/sdl/frame_stats.h"

#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

#include "platform/key_queue.h"
#include "platform/sdl/sdl_internal.h"

namespace sdl {
namespace {

// Gathers retrace, present and key times in file-wide counters and prints them as one line when
// asked. The signal handler only sets this flag; StatsPoll does the printing and resetting in
// normal flow, since stdio and vectors are not safe inside a handler. A key's arrival time moves
// from the ring to taken when the game reads it, and becomes a latency at the next present.
volatile std::sig_atomic_t reportAsked = 0;

extern "C" void OnReportSignal(int) { reportAsked = 1; }

std::int64_t periodStart = 0;
std::int64_t retraces = 0, skipped = 0, lastTick = -1;
std::int64_t firstReturn = -1, lastReturn = -1;
std::int64_t presents = 0, lastPresent = -1, largestGap = 0;

// Arrival times of the keys in the buffer, in buffer order, and of the keys taken since the last present.
std::int64_t buffered[pc::kKeyQueueCapacity];
std::size_t bufferedHead = 0, bufferedCount = 0;
std::vector<std::int64_t> taken;
std::vector<std::int64_t> latencies;

// Leaves lastTick, the ring and taken alone, so a key still waiting counts in the period that
// presents it.
void NewPeriod() {
    periodStart = NowNs();
    retraces = skipped = 0;
    firstReturn = lastReturn = -1;
    presents = largestGap = 0;
    lastPresent = -1;
    latencies.clear();
}

double Ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

void Report() {
    const std::int64_t now = NowNs();
    // n returns span n - 1 intervals: 71 returns over one second give 70 Hz.
    const double rate = retraces > 1 && lastReturn > firstReturn
                            ? static_cast<double>(retraces - 1) * 1e9 / static_cast<double>(lastReturn - firstReturn)
                            : 0.0;
    std::vector<std::int64_t> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    // An even count takes the upper middle: of four latencies, the third.
    const double median = sorted.empty() ? 0.0 : Ms(sorted[sorted.size() / 2]);
    const double worst = sorted.empty() ? 0.0 : Ms(sorted.back());
    std::fprintf(stderr,
                 "stats: period-s %.3f retraces %lld rate-hz %.4f skipped %lld presents %lld "
                 "largest-present-gap-ms %.2f keys %zu latency-median-ms %.2f latency-worst-ms %.2f\n",
                 static_cast<double>(now - periodStart) / 1e9, static_cast<long long>(retraces), rate,
                 static_cast<long long>(skipped), static_cast<long long>(presents), Ms(largestGap), sorted.size(),
                 median, worst);
    std::fflush(stderr);
}

}  // namespace

void StatsStart() {
    struct sigaction action {};
    action.sa_handler = OnReportSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
    NewPeriod();
}

void StatsRetrace(std::int64_t tick) {
    const std::int64_t now = NowNs();
    // Tick 8 after tick 5 adds 2, for ticks 6 and 7.
    if (lastTick >= 0 && tick > lastTick + 1) skipped += tick - lastTick - 1;
    lastTick = tick;
    if (firstReturn < 0) firstReturn = now;
    lastReturn = now;
    ++retraces;
}

void StatsPresent(std::int64_t t) {
    if (lastPresent >= 0) largestGap = std::max(largestGap, t - lastPresent);
    lastPresent = t;
    ++presents;
    for (std::int64_t arrival : taken) latencies.push_back(t - arrival);
    taken.clear();
}

void StatsKeyEvent(std::int64_t t, bool kept) {
    if (!kept) return;
    // Nothing here checks for a full ring, so kept must be false whenever the key buffer is full.
    buffered[(bufferedHead + bufferedCount) % pc::kKeyQueueCapacity] = t;
    ++bufferedCount;
}

void StatsKeyTaken() {
    if (bufferedCount == 0) return;
    taken.push_back(buffered[bufferedHead]);
    bufferedHead = (bufferedHead + 1) % pc::kKeyQueueCapacity;
    --bufferedCount;
}

void StatsPoll() {
    if (reportAsked == 0) return;
    // Cleared before the report, so a signal arriving during it asks for another; several before
    // one poll merge.
    reportAsked = 0;
    Report();
    NewPeriod();
}

}  // namespace sdl
