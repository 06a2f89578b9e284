// viivaruutu-headless: the game on a virtual clock, typing keys from a script and writing pictures.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "computer/computer.h"
#include "formats/png_file.h"
#include "formats/video_file.h"
#include "game/match.h"
#include "game/texts.h"
#include "net/client.h"
#include "net/script_player.h"
#include "platform/headless/headless.h"
#include "platform/retrace_clock.h"
#include "platform/standard_streams.h"
#include "platform/text_screen.h"
#include "platform/time_text.h"
#include "platform/vga.h"
#include "pointer/pointer.h"
#include "settings/command_line.h"
#include "settings/files.h"

namespace {

// The key script's tokens and the online play, after the options in --help.
const char kFooter[] =
    "A key script is tokens between spaces: a key's name (Up, Enter, Esc, Space, ...) or one printable\n"
    "character, each also after Shift+, Ctrl+ or Alt+; key:SCAN,CHAR for any pair of codes (decimal, 0 to\n"
    "255); [ ... ] for keys typed at once, wait:N for N ms of virtual time before the next token,\n"
    "time:HH:MM:SS.hh first for the time of day the game reads (--time wins), click:X,Y for a click at (X, Y)\n"
    "of the 320 x 200 picture; viivaruutu-headless(6) lists them all. With --online the runner plays one side\n"
    "of an online match instead (ws://HOST:PORT/ makes one and writes \"room: LINK\" on stderr; a room link\n"
    "joins): a token without a wait is typed when the game waits for this player, and waits are real time.\n"
    "A dropped connection is made again by itself (--reconnect); the exit status is non-zero when the seat is lost.";

const char kFooterFinnish[] =
    "Näppäinskripti on välilyönnein erotettuja sanoja: näppäimen nimi (Up, Enter, Esc, Space, ...) tai yksi\n"
    "tulostuva merkki, kumpikin myös Shift+-, Ctrl+- tai Alt+-etuliitteen jälkeen; key:SCAN,CHAR mille tahansa\n"
    "koodiparille (desimaalein, 0...255); [ ... ] yhtä aikaa painetuille näppäimille, wait:N N ms virtuaaliaikaa\n"
    "ennen seuraavaa sanaa, time:HH:MM:SS.hh ensimmäisenä pelin lukemalle kellonajalle (--time voittaa),\n"
    "click:X,Y napsautukselle kohtaan (X, Y) 320 x 200 -kuvassa; viivaruutu-headless(6) luettelee ne kaikki.\n"
    "--online-valinnalla ajaja pelaa sen sijaan verkko-ottelun toista puolta (ws://HOST:PORT/ tekee ottelun ja\n"
    "kirjoittaa \"room: LINK\" stderriin; huoneen linkki liittyy otteluun): sana ilman odotusta kirjoitetaan, kun\n"
    "peli odottaa tätä pelaajaa, ja odotukset ovat oikeaa aikaa.";

// What the command line asks of a run.
struct Run {
    // Filled by --keys with the text as given or by --keys-file with the file's bytes; main parses
    // it the same way in either case.
    std::string scriptText;
    int scripts = 0;  // --keys and --keys-file given
    std::string shots, textShot, video;
    // Noon, unless --time or the script's own time: replaces it.
    pc::TimeOfDay time = {12, 0, 0, 0};
    // Set only by a --time that parsed, so that a --time of exactly noon still wins over the
    // script's time.
    bool timeGiven = false;
    settings::Settings chosen;  // --computer, --level, --online, --language
};

// The option handlers hold references to run and write into it while the command line is read, so
// run must outlive the returned program.
settings::Program RunnerProgram(Run& run) {
    settings::Program program;
    program.name = "viivaruutu-headless";
    program.about = "Viivaruutu 2 on a virtual clock: types keys from a script and writes the pictures.";
    program.aboutFinnish = "Viivaruutu 2 virtuaalikellolla: kirjoittaa näppäimet skriptistä ja tallentaa kuvat.";
    program.options = {
        {"keys", "TOKENS", "the key script, as text",
         [&run](std::string_view value, std::string&) {
             run.scriptText = std::string(value);
             ++run.scripts;
             return true;
         },
         false, "näppäinskripti tekstinä"},
        {"keys-file", "FILE", "the key script from a file, e.g. a recording of viivaruutu --record",
         [&run](std::string_view value, std::string& reason) {
             // Binary mode keeps the script's bytes as they are in the file.
             std::ifstream file{std::string(value), std::ios::binary};
             if (!file) {
                 reason = "cannot read the key script " + settings::Printable(value);
                 return false;
             }
             std::ostringstream text;
             // An empty file is accepted: nothing is inserted, scriptText becomes empty and the
             // file still counts as the one script given.
             text << file.rdbuf();
             run.scriptText = text.str();
             ++run.scripts;
             return true;
         },
         false, "näppäinskripti tiedostosta, esim. viivaruutu --record -tallenne"},
        settings::InFinnish(
            settings::TextOption("shots", "DIR",
                                 "write DIR/0001.png, 0002.png, ...: the picture before each token, and a last one",
                                 run.shots),
            "kirjoittaa DIR/0001.png, 0002.png, ...: kuvan ennen jokaista sanaa ja viimeisen kuvan"),
        settings::InFinnish(settings::ValueOption("time", "HH:MM:SS.hh",
                                                  "the time of day the game reads (it wins over the script's time:)",
                                                  [&run](std::string_view value) {
                                                      // The assignment passes the parse result on as the
                                                      // handler's answer, so a time that does not parse is
                                                      // refused and leaves timeGiven false.
                                                      return run.timeGiven = pc::ParseTimeOfDay(
                                                                 std::string(value).c_str(), run.time);
                                                  }),
                            "kellonaika, jonka peli lukee (voittaa skriptin time:-sanan)"),
        settings::InFinnish(settings::TextOption("video", "FILE.webp",
                                                 "write the run as an animated WebP, as a monitor shows it", run.video),
                            "kirjoittaa ajon animoituna WebP-kuvana, kuten näyttö sen näyttää"),
        settings::InFinnish(
            settings::TextOption("text-shot", "FILE.png",
                                 "the text screen as the program left it, 720 x 400 (the window's text screen)",
                                 run.textShot),
            "tekstiruutu sellaisena kuin ohjelma sen jätti, 720 x 400 (ikkunan tekstiruutu)"),
    };
    program.settings = {"computer", "level", "online", "reconnect", "language"};
    program.footer = kFooter;
    program.footerFinnish = kFooterFinnish;
    // Exactly one script source is required, for online play too: with none scripts is 0, with
    // --keys and --keys-file together it is 2, and each case has its own message.
    program.check = [&run](std::string& reason) {
        if (run.scripts == 1) return true;
        reason =
            run.scripts == 0 ? "--keys or --keys-file gives the key script" : "--keys and --keys-file go one at a time";
        return false;
    };
    return program;
}

// The moving picture, as a monitor shows it: the picture in video memory at the start of each display frame.
// Text mode shows black, and the text mode after the last graphics picture is left out.
bool videoWanted = false;
// True from the black frame offered on leaving graphics until a graphics picture is offered again.
bool leftGraphics = false;
// Start of the last frame offered, in virtual ms; it counts as the end of the video only while
// leftGraphics is true.
std::uint64_t leftGraphicsMs = 0;

// Offers at most one frame for the picture that stayed from fromNs up to, but not including, toNs.
// Main installs it as the picture watcher only when a video is wanted.
void WatchPicture(std::uint64_t fromNs, std::uint64_t toNs) {
    // The first display frame that starts while this picture stays.
    const std::int64_t from = static_cast<std::int64_t>(fromNs);
    // If ticks started at 0, 14 and 28 ms, a picture from 20 ms would first be found in the tick
    // of 14 and move on to 28. Should it last only until 28 ms, it is dropped, and the picture
    // that follows takes that frame.
    std::int64_t tick = pc::TickAtNs(from);
    if (pc::TickStartNs(tick) < from) ++tick;
    const auto frame = static_cast<std::uint64_t>(pc::TickStartNs(tick));
    if (frame >= toNs) return;  // changed and changed again before a monitor could show it
    // Static keeps this large buffer off the stack and reuses it for each frame, so calls must not
    // overlap.
    static std::uint8_t rgb[pc::kScreenWidth * pc::kScreenHeight * 3];
    const std::uint64_t ms = frame / 1000000;
    const bool graphics = pc::VgaMode() == pc::kModeGraphics;
    // Text mode is skipped before the first frame and after the first black one. Going from
    // graphics to text therefore offers a single black frame, however often the text screen
    // changes, until graphics return.
    if (!graphics && (leftGraphics || formats::VideoFrames() == 0)) return;
    leftGraphics = !graphics;
    leftGraphicsMs = ms;
    pc::RenderRgb(rgb);
    formats::VideoOffer(rgb, ms);
}

// Returns 0 when no video was asked for or it was written, and 2 when writing failed.
int FinishVideo() {
    if (!videoWanted) return 0;
    // A run that ended in text mode is cut where the black frame began; otherwise the last picture
    // lasts until the current virtual time.
    const std::uint64_t end = leftGraphics ? leftGraphicsMs : headless::VirtualNs() / 1000000;
    std::string error;
    if (formats::VideoFinish(end, error)) return 0;
    std::fprintf(stderr, "viivaruutu-headless: no video: %s\n", error.c_str());
    return 2;
}

// The text screen in its colours, as the window shows it.
bool WriteTextShot(const std::string& path) {
    // Three bytes a pixel: 720 x 400 x 3 is 864000 bytes.
    std::vector<std::uint8_t> rgb(pc::kTextPixelWidth * pc::kTextPixelHeight * 3);
    pc::RenderTextRgb(rgb.data());
    return formats::WritePng(path.c_str(), rgb.data(), pc::kTextPixelWidth, pc::kTextPixelHeight);
}

// Whole milliseconds only: 1999999 ns is printed as 1.
void PrintFigures() {
    std::fprintf(stderr, "frames: %llu virtual-ms: %llu\n", static_cast<unsigned long long>(headless::Frames()),
                 static_cast<unsigned long long>(headless::VirtualNs() / 1000000));
}

// Joins the two parts without a separator, so a message followed by a name ends in its own space.
// The result is the exit status main returns.
int Fail(const char* message, const char* what) {
    std::fprintf(stderr, "viivaruutu-headless: %s%s\n", message, what);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Run run;
    pc::StandardStreamsAsBytes();
    const settings::CommandLine line = settings::ReadCommandLine(argc, argv, RunnerProgram(run));
    if (!settings::GoOn(line)) return line.exitCode;
    // The settings' values were checked as they were read.
    std::string warning;
    (void)settings::ApplySettings(line.given, run.chosen, warning);
    computer::Options computerOptions;
    // The virtual clock waits for the engine, so that a run gives the same pictures on any machine.
    computerOptions.lockstep = true;
    // The settings have checked these words already.
    if (run.chosen.computer) (void)computer::ParseSide(*run.chosen.computer, computerOptions.side);
    if (run.chosen.level) (void)computer::ParseLevel(*run.chosen.level, computerOptions.level);
    // The result is dereferenced without a test, so each language word the settings accept must be
    // one LanguageNamed knows.
    if (run.chosen.language) game::SetLanguage(*game::LanguageNamed(*run.chosen.language));
    if (!run.video.empty()) {
        formats::VideoStart(run.video, pc::kScreenWidth, pc::kScreenHeight);
        videoWanted = true;
    }

    std::vector<formats::ScriptStep> steps;
    std::string badToken, reason;
    std::optional<pc::TimeOfDay> scriptTime;
    // Parsed before the shots folder is made and before anything is started, so a bad token ends
    // the run without leaving a new folder behind.
    if (!formats::ParseKeyScript(run.scriptText, steps, badToken, &scriptTime, &reason)) {
        return Fail(formats::KeyScriptError(settings::Printable(badToken), reason).c_str(), "");
    }
    // The order is --time, then the script's time, then noon.
    if (scriptTime && !run.timeGiven) run.time = *scriptTime;

    if (!run.shots.empty()) {
        std::error_code error;
        // Makes missing parent folders as well; a folder that already exists is no error, and a
        // failure comes back in error instead of being thrown.
        std::filesystem::create_directories(run.shots, error);
        if (error) return Fail("cannot make the shots folder ", run.shots.c_str());
    }

    // Online play ends inside this block with PlayScript's result as the exit status; the virtual
    // clock, the computer player and the pointer below are never started for it.
    if (run.chosen.online) {
        net::MatchAddress address;
        std::string error;
        if (!net::ParseMatchAddress(*run.chosen.online, address, error))
            return Fail("bad online address: ", error.c_str());
        const auto keepSeat = run.chosen.reconnect ? std::chrono::seconds(*run.chosen.reconnect) : net::kKeepSeatFor;
        return net::PlayScript(address, steps, run.shots, keepSeat);
    }

    headless::Reset();
    // The steps are moved away here and must not be used afterwards.
    headless::SetScript(std::move(steps));
    headless::SetShotDirectory(run.shots);
    headless::SetTimeOfDay(run.time);
    if (videoWanted) headless::SetPictureWatcher(WatchPicture);
    computer::Start(computerOptions);
    pointer::Start();

    // Stays 0 when the game's main sequence simply returns.
    int code = 0;
    try {
        // The game may also leave by throwing, from however deep in its calls. Both exceptions are
        // caught here so that the stops, the video and the figures below still follow.
        game::MainSequence();
    } catch (const headless::ProgramExit& exit) {
        headless::WriteFinalShot();
        code = exit.code;
    } catch (const headless::ScriptEnded&) {
        // Flushed first, so that the game's buffered output comes before this message when both
        // streams go to the same place.
        std::fflush(stdout);
        std::fputs("key script ended\n", stderr);
        code = 3;
    }
    // Stopped in the reverse of the order they were started in.
    pointer::Stop();
    computer::Stop();
    std::fflush(stdout);
    // Kept apart from code, so that a failed video does not prevent the text shot and the figures.
    const int videoCode = FinishVideo();
    if (!run.textShot.empty() && !WriteTextShot(run.textShot)) {
        std::fprintf(stderr, "viivaruutu-headless: cannot write the text shot %s\n", run.textShot.c_str());
        // Replaces whatever the game ended with, even the 3 of a script that ran out.
        code = 1;
    }
    PrintFigures();
    // A failed video outranks the rest: if the script ran out (3) and the video failed (2), the
    // exit status is 2.
    return videoCode != 0 ? videoCode : code;
}
