// viivaruutu-soak: whole matches on seeded random key streams, every key checked; then the long waits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "soak/soak.h"

namespace {

const char kUsage[] =
    "usage: viivaruutu-soak [--keys N] [--seed S] [--jobs J] [--keys-per-match N] [--in-process]\n"
    "                       [--long-hours H] [--match I --budget B]\n"
    "  --keys N           keys to type in all (default 1000000)\n"
    "  --jobs J           matches at once, each in a process of its own (default: the cores)\n"
    "  --in-process       every match in this one process, one after another\n"
    "  --long-hours H     then leave the title and the question H hours of virtual time each (default 24, 0: none)\n"
    "  --match I --budget B   repeat one match of the seed, as a failure names it\n";

bool Number(const char* text, std::uint64_t& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

bool PrintLong(const char* name, const soak::LongRun& r, double hours) {
    const bool ok = r.endedCleanly && r.rotates && r.cycleMismatches == 0 && r.cycleFrames > 0;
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
    soak::Options options;
    options.jobs = static_cast<int>(std::thread::hardware_concurrency());
    std::uint64_t hours = 24, match = 0, budget = 0;
    bool one = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        std::uint64_t n = 0;
        const bool numeric = value != nullptr && Number(value, n);
        if (arg == "--in-process") {
            options.inProcess = true;
            continue;
        }
        if (!numeric) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        ++i;
        if (arg == "--keys")
            options.keys = n;
        else if (arg == "--seed")
            options.seed = n;
        else if (arg == "--jobs")
            options.jobs = static_cast<int>(n);
        else if (arg == "--keys-per-match")
            options.keysPerMatch = n;
        else if (arg == "--long-hours")
            hours = n;
        else if (arg == "--match")
            match = n, one = true;
        else if (arg == "--budget")
            budget = n;
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    if (one) {
        const soak::Figures f = soak::RunOneMatch(options.seed, match, budget == 0 ? options.keysPerMatch : budget);
        soak::Print(stdout, f);
        return f.failed == 0 && f.abnormalEnds == 0 ? 0 : 1;
    }

    std::printf("soak: seed %llu, %llu keys, %s\n", static_cast<unsigned long long>(options.seed),
                static_cast<unsigned long long>(options.keys),
                options.inProcess ? "all matches in one process" : "each match in a process of its own");
    std::fflush(stdout);
    options.progress = stderr;
    const soak::Figures f = soak::Run(options);
    soak::Print(stdout, f);
    bool ok = f.failed == 0 && f.abnormalEnds == 0;

    if (hours > 0) {
        const std::uint64_t ms = hours * 3600000;
        ok = PrintLong("title", soak::RunLong(soak::Screen::Title, ms), static_cast<double>(hours)) && ok;
        ok = PrintLong("question", soak::RunLong(soak::Screen::Question, ms), static_cast<double>(hours)) && ok;
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
