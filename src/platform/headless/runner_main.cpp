// viivaruutu-headless: the game on a virtual clock, typing keys from a script and writing pictures.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "computer/computer.h"
#include "game/match.h"
#include "net/script_player.h"
#include "platform/headless/headless.h"
#include "platform/headless/png_file.h"
#include "platform/headless/video_file.h"
#include "platform/retrace_clock.h"
#include "platform/text_screen.h"
#include "platform/time_text.h"
#include "platform/vga.h"
#include "pointer/pointer.h"
#include "settings/command_line.h"
#include "settings/files.h"

namespace {

const char kUsage[] =
    "usage: viivaruutu-headless (--keys \"TOKENS\" | --keys-file FILE) [--shots DIR] [--time HH:MM:SS.hh]\n"
    "                           [--computer 1|2|both] [--level 1|2|3] [--video FILE.webp] [--text-shot FILE.png]\n"
    "                           [--online URL]\n"
    "       viivaruutu-headless --help | --version\n"
    "  --text-shot: the text screen as the program left it, 720 x 400 (the window's text screen)\n"
    "  tokens: Up Down Left Right Enter Esc, one printable character, [ ... ] for keys typed at once,\n"
    "          wait:N to let N ms of virtual time pass before the next token,\n"
    "          time:HH:MM:SS.hh first for the time of day the game reads (--time wins),\n"
    "          click:X,Y to click at (X, Y) of the 320 x 200 picture\n"
    "  --online URL: play one side of an online match instead (ws://HOST:PORT/ makes one and writes\n"
    "          \"room: LINK\" on stderr; a room link joins); a token without a wait is typed when the game\n"
    "          waits for this player, waits are real time\n";

// The moving picture, as a monitor shows it: the picture in video memory at the start of each display frame.
// Text mode shows black, and the text mode after the last graphics picture is left out.
bool videoWanted = false;
bool leftGraphics = false;
std::uint64_t leftGraphicsMs = 0;

void WatchPicture(std::uint64_t fromNs, std::uint64_t toNs) {
    // The first display frame that starts while this picture stays.
    const std::int64_t from = static_cast<std::int64_t>(fromNs);
    std::int64_t tick = pc::TickAtNs(from);
    if (pc::TickStartNs(tick) < from) ++tick;
    const auto frame = static_cast<std::uint64_t>(pc::TickStartNs(tick));
    if (frame >= toNs) return;  // changed and changed again before a monitor could show it
    static std::uint8_t rgb[pc::kScreenWidth * pc::kScreenHeight * 3];
    const std::uint64_t ms = frame / 1000000;
    const bool graphics = pc::VgaMode() == pc::kModeGraphics;
    if (!graphics && (leftGraphics || headless::VideoFrames() == 0)) return;
    leftGraphics = !graphics;
    leftGraphicsMs = ms;
    pc::RenderRgb(rgb);
    headless::VideoOffer(rgb, ms);
}

int FinishVideo() {
    if (!videoWanted) return 0;
    const std::uint64_t end = leftGraphics ? leftGraphicsMs : headless::VirtualNs() / 1000000;
    std::string error;
    if (headless::VideoFinish(end, error)) return 0;
    std::fprintf(stderr, "viivaruutu-headless: no video: %s\n", error.c_str());
    return 2;
}

// The text screen in its colours, as the window shows it.
bool WriteTextShot(const std::string& path) {
    std::vector<std::uint8_t> rgb(pc::kTextPixelWidth * pc::kTextPixelHeight * 3);
    pc::RenderTextRgb(rgb.data());
    return headless::WritePng(path.c_str(), rgb.data(), pc::kTextPixelWidth, pc::kTextPixelHeight);
}

void PrintFigures() {
    std::fprintf(stderr, "frames: %llu virtual-ms: %llu\n", static_cast<unsigned long long>(headless::Frames()),
                 static_cast<unsigned long long>(headless::VirtualNs() / 1000000));
}

int Fail(const char* message, const char* what) {
    std::fprintf(stderr, "viivaruutu-headless: %s%s\n", message, what);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string scriptText;
    bool haveKeys = false;
    std::string shots, textShot;
    std::string online;
    pc::TimeOfDay time = {12, 0, 0, 0};
    bool timeGiven = false;
    computer::Options computerOptions;
    // The virtual clock waits for the engine, so that a run gives the same pictures on any machine.
    computerOptions.lockstep = true;

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--keys") == 0 && hasValue) {
            scriptText = argv[++i];
            haveKeys = true;
        } else if (std::strcmp(arg, "--keys-file") == 0 && hasValue) {
            std::ifstream file(argv[++i], std::ios::binary);
            if (!file) return Fail("cannot read key script ", argv[i]);
            std::ostringstream text;
            text << file.rdbuf();
            scriptText = text.str();
            haveKeys = true;
        } else if (std::strcmp(arg, "--shots") == 0 && hasValue) {
            shots = argv[++i];
        } else if (std::strcmp(arg, "--video") == 0 && hasValue) {
            headless::VideoStart(argv[++i], pc::kScreenWidth, pc::kScreenHeight);
            videoWanted = true;
        } else if (std::strcmp(arg, "--time") == 0 && hasValue) {
            if (!pc::ParseTimeOfDay(argv[++i], time)) return Fail("bad time (HH:MM:SS.hh): ", argv[i]);
            timeGiven = true;
        } else if (std::strcmp(arg, "--computer") == 0 && hasValue) {
            if (!computer::ParseSide(argv[++i], computerOptions.side)) {
                return Fail("bad --computer (1, 2 or both): ", argv[i]);
            }
        } else if (std::strcmp(arg, "--level") == 0 && hasValue) {
            if (!computer::ParseLevel(argv[++i], computerOptions.level)) {
                return Fail("bad --level (1, 2 or 3): ", argv[i]);
            }
        } else if (std::strcmp(arg, "--text-shot") == 0 && hasValue) {
            textShot = argv[++i];
        } else if (std::strcmp(arg, "--online") == 0 && hasValue) {
            online = argv[++i];
        } else if (std::strcmp(arg, "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (std::strcmp(arg, "--version") == 0) {
            std::puts(settings::VersionLine("viivaruutu-headless").c_str());
            return 0;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!haveKeys) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    std::vector<headless::ScriptStep> steps;
    std::string badToken;
    std::optional<pc::TimeOfDay> scriptTime;
    if (!headless::ParseKeyScript(scriptText, steps, badToken, &scriptTime)) {
        return Fail("bad token in key script: ", settings::Printable(badToken).c_str());
    }
    if (scriptTime && !timeGiven) time = *scriptTime;

    if (!shots.empty()) {
        std::error_code error;
        std::filesystem::create_directories(shots, error);
        if (error) return Fail("cannot make the shots folder ", shots.c_str());
    }

    if (!online.empty()) {
        // A click's walk needs the game's cursor beside it; an online player sends keys alone.
        for (const headless::ScriptStep& step : steps) {
            if (step.click) return Fail("a click cannot be sent to an online match: ", "click:X,Y");
        }
        net::MatchAddress address;
        std::string error;
        if (!net::ParseMatchAddress(online, address, error)) return Fail("bad online address: ", error.c_str());
        return net::PlayScript(address, steps, shots);
    }

    headless::Reset();
    headless::SetScript(std::move(steps));
    headless::SetShotDirectory(shots);
    headless::SetTimeOfDay(time);
    if (videoWanted) headless::SetPictureWatcher(WatchPicture);
    computer::Start(computerOptions);
    pointer::Start();

    int code = 0;
    try {
        MainSequence();
    } catch (const headless::ProgramExit& exit) {
        headless::WriteFinalShot();
        code = exit.code;
    } catch (const headless::ScriptEnded&) {
        std::fflush(stdout);
        std::fputs("key script ended\n", stderr);
        code = 3;
    }
    pointer::Stop();
    computer::Stop();
    std::fflush(stdout);
    const int videoCode = FinishVideo();
    if (!textShot.empty() && !WriteTextShot(textShot)) {
        std::fprintf(stderr, "viivaruutu-headless: cannot write the text shot %s\n", textShot.c_str());
        code = 1;
    }
    PrintFigures();
    return videoCode != 0 ? videoCode : code;
}
