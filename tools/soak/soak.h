// The soak driver: whole matches on random key streams, every key checked against a model of the game.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace soak {

// What one match, or a run of many, counted.
struct Figures {
    std::uint64_t matches = 0;
    std::uint64_t keysTyped = 0;     // keys the stream typed, those the full buffer dropped included
    std::uint64_t keysDropped = 0;   // of those, dropped by the full keyboard buffer
    std::uint64_t keysRead = 0;      // keys the game took from the buffer
    std::uint64_t games = 0;         // games ended, by a line or by Esc
    std::uint64_t wins[3] = {};      // lines announced, by player (element 0 unused)
    std::uint64_t draws = 0;         // games ended by Esc
    std::uint64_t checks = 0;        // invariant checks made
    std::uint64_t failed = 0;        // and failed
    std::uint64_t abnormalEnds = 0;  // matches that did not end through the farewell with exit code 0
    std::uint64_t frames = 0;
    std::uint64_t virtualMs = 0;
    long peakRssStartKb = 0;            // peak resident set at the start of the first match
    long peakRssAfterFirstKb = 0;       // at the end of the first match, its working set in use
    long peakRssEndKb = 0;              // at the end of the last match
    long peakRssHighestEndKb = 0;       // the highest at the end of any match
    long residentAfterFirstKb = 0;      // resident set, counted exactly, at the end of the first match
    long residentEndKb = 0;             // and of the last
    long long heapAfterFirstBytes = 0;  // bytes held from the allocator at the end of the first match
    long long heapEndBytes = 0;         // and of the last
    std::vector<std::string> failures;  // the first failed checks, with what repeats them
};

struct Options {
    std::uint64_t keys = 1000000;  // keys to type in all
    std::uint64_t seed = 1;
    std::uint64_t keysPerMatch = 20000;  // then the match is steered to its end with Esc
    int jobs = 1;                        // matches at once, each in a process of its own
    bool inProcess = false;              // every match in this process, one after another, state reset between
    std::FILE* progress = nullptr;       // a line per finished batch of matches, if set
};

// Runs matches until the keys are typed; adds up what they counted.
Figures Run(const Options& options);

// Runs the one match of a run that a failure names, in this process, and counts what it found.
Figures RunOneMatch(std::uint64_t seed, std::uint64_t index, std::uint64_t keyBudget);

// A screen left waiting for a long time of virtual time, its colour cycle compared frame by frame
// with its first cycle.
struct LongRun {
    std::uint64_t frames = 0;           // retraces waited in all
    std::uint64_t cycleFrames = 0;      // frames whose stripe colours were compared
    std::uint64_t cycleMismatches = 0;  // and differed from the first cycle at the same phase
    bool rotates = false;               // the first cycle was the ramp moving one entry per frame
    bool endedCleanly = false;          // the key at the end was taken and the program went on as it should
    long peakRssStartKb = 0;            // peak resident set once the screen had begun to wait
    long peakRssEndKb = 0;              // and when the key came at the end of the wait
    long residentStartKb = 0;           // resident set, counted exactly, at the same two moments
    long residentEndKb = 0;
    long long heapStartBytes = 0;  // bytes held from the allocator at the same two moments
    long long heapEndBytes = 0;
    double wallSeconds = 0;
};

enum class Screen { Title, Question };

// Leaves the screen waiting for ms milliseconds of virtual time, then types the key that leaves it.
LongRun RunLong(Screen screen, std::uint64_t ms);

// The state that the game zero-initialises at program start, back to zero, with a fresh headless machine,
// so that a further match can run in this process.
void ResetGame();

// The board's key loop is waiting for a key: the board screen fully shown and the cursor on its cell.
bool BoardKeyLoopWaiting();

// Peak resident set size of this process (VmHWM), in kB. The kernel batches its count, so it can lag
// by a few dozen pages.
long PeakRssKb();

// Resident set size of this process counted page by page (smaps_rollup), in kB: exact, for comparisons.
long ResidentKb();

// Bytes this process holds from the allocator, in its heap and in mappings of its own (mallinfo2): exact,
// and blind to the pages the allocator keeps or hands back, which change between C library releases. The
// measure for leaks; the resident set only tells what the process costs.
long long HeapInUseBytes();

// Prints the figures, one item a line.
void Print(std::FILE* out, const Figures& figures);

}  // namespace soak
