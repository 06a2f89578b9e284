// viivaruutu-soak: whole matches on seeded random key streams, every key checked; then the long waits.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "settings/command_line.h"
#include "soak/soak.h"

namespace {

// What the command line asks of the soak.
struct Soak {
    soak::Options options;
    // A budget of 0 means that none was given, and main then uses keysPerMatch; hours of 0 skips
    // the long waits altogether.
    std::uint64_t hours = 24, match = 0, budget = 0;
    bool one = false;  // --match: repeat one match
};

// Builds the option table from the values already in asked, so the numbers shown in the help are
// the defaults in force, such as 1000000 for keys. Anything main wants as a default has to be set
// before this call. The handler of --match keeps a reference to asked, which must therefore
// outlive the returned program.
settings::Program SoakProgram(Soak& asked) {
    soak::Options& o = asked.options;
    settings::Program program;
    program.name = "viivaruutu-soak";
    program.about = "Whole matches on seeded random key streams, every key checked; then the long waits.";
    program.options = {
        settings::NumberOption("keys", "N", "keys to type in all (" + std::to_string(o.keys) + ")", 1, UINT64_MAX,
                               o.keys),
        settings::NumberOption("seed", "S", "the seed of the key streams (" + std::to_string(o.seed) + ")", 0,
                               UINT64_MAX, o.seed),
        settings::NumberOption("jobs", "J", "matches at once, each in a process of its own (default: the cores)", 1,
                               4096, o.jobs),
        settings::NumberOption("keys-per-match", "N",
                               "then the match is steered to its end with Esc (" + std::to_string(o.keysPerMatch) + ")",
                               1, UINT64_MAX, o.keysPerMatch),
        settings::SwitchOption("in-process", "every match in this one process, one after another", o.inProcess),
        settings::NumberOption("long-hours", "H",
                               "then leave the title and the question H hours of virtual time each (24, 0: none)", 0,
                               1000000, asked.hours),
        settings::NumberOption("match", "I", "repeat one match of the seed, as a failure names it", 0, UINT64_MAX,
                               [&asked](std::uint64_t n) {
                                   // This option needs a handler because it records two things.
                                   // Match 0 is a valid index, so the number alone could not tell
                                   // whether --match was given.
                                   asked.match = n;
                                   asked.one = true;
                               }),
        settings::NumberOption("budget", "B", "the keys of that match (0, the default: --keys-per-match)", 0,
                               UINT64_MAX, asked.budget),
    };
    return program;
}

// Prints one line for a long wait and returns whether it passed. The memory figures are only
// printed; they do not affect the verdict.
bool PrintLong(const char* name, const soak::LongRun& r, double hours) {
    // The last condition matters because a wait that compared no frames also has no mismatches,
    // and would otherwise pass without having tested the colours.
    const bool ok = r.endedCleanly && r.rotates && r.cycleMismatches == 0 && r.cycleFrames > 0;
    // The %*s prints an empty string in a field of 10 minus the name's length, which lines up the
    // two reports: "title" gets 5 spaces and "question" gets 2.
    std::printf(
        "long run, %s:%*s%.0f hours of virtual time, %llu frames in %.2f s; stripe colours compared in %llu frames, "
        "%llu differed from the first cycle%s; peak memory %ld kB at the start of the wait, %ld kB at its end "
        "(resident %ld kB, %ld kB); %s\n",
        name, static_cast<int>(10 - std::strlen(name)), "", hours, static_cast<unsigned long long>(r.frames),
        r.wallSeconds, static_cast<unsigned long long>(r.cycleFrames),
        static_cast<unsigned long long>(r.cycleMismatches), r.rotates ? "" : " (the first cycle did not rotate)",
        r.peakRssStartKb, r.peakRssEndKb, r.residentStartKb, r.residentEndKb,
        r.endedCleanly ? "ended cleanly" : "DID NOT END CLEANLY");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    Soak asked;
    // Set before the command line is read, so that --jobs can still replace it.
    asked.options.jobs = static_cast<int>(std::thread::hardware_concurrency());
    const settings::CommandLine line = settings::ReadCommandLine(argc, argv, SoakProgram(asked));
    if (!settings::GoOn(line)) return line.exitCode;
    const soak::Options& options = asked.options;
    const std::uint64_t hours = asked.hours;

    // Repeating one match takes the place of the whole soak: neither the run nor the long waits
    // follow.
    if (asked.one) {
        const soak::Figures f =
            soak::RunOneMatch(options.seed, asked.match, asked.budget == 0 ? options.keysPerMatch : asked.budget);
        soak::Print(stdout, f);
        return f.failed == 0 && f.abnormalEnds == 0 ? 0 : 1;
    }

    std::printf("soak: seed %llu, %llu keys, %s\n", static_cast<unsigned long long>(options.seed),
                static_cast<unsigned long long>(options.keys),
                options.inProcess ? "all matches in one process" : "each match in a process of its own");
    // Standard output is buffered when it goes to a pipe or a file, so without the flush this
    // heading could appear long after the progress lines on stderr.
    std::fflush(stdout);
    // options refers to this same object, so Run sees the stream although it is set through asked.
    asked.options.progress = stderr;
    const soak::Figures f = soak::Run(options);
    soak::Print(stdout, f);
    bool ok = f.failed == 0 && f.abnormalEnds == 0;

    if (hours > 0) {
        // An hour is 3600000 ms, so the default 24 hours become 86400000. The largest accepted
        // value, 1000000 hours, gives 3.6e12, which fits easily in 64 bits.
        const std::uint64_t ms = hours * 3600000;
        // The call stands to the left of && so that both waits run and are reported even when an
        // earlier part has failed; with ok first, a failure would skip them.
        ok = PrintLong("title", soak::RunLong(soak::Screen::Title, ms), static_cast<double>(hours)) && ok;
        ok = PrintLong("question", soak::RunLong(soak::Screen::Question, ms), static_cast<double>(hours)) && ok;
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
