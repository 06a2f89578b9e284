// The table of settings and the readers of their values.
#include "settings/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace settings {
namespace {

// A switch's reader: sets the field to the value read.
Setting Switch(std::string name, std::string help, std::string finnish, std::optional<bool> Settings::*field) {
    // The empty second string is the valueName that marks a setting as a switch. The reader
    // captures the pointer to member by value because it lives on in the table after this call has
    // returned, and it works on whichever Settings object it is handed.
    return {std::move(name), "", std::move(help), std::move(finnish),
            [field](std::string_view value, Settings& s, std::string& reason) {
                const std::optional<bool> on = ReadSwitch(value);
                // An unknown word returns before the field is assigned, so an earlier value stays
                // in place.
                if (!on) {
                    reason = "expects yes or no, not '" + std::string(value) + "'";
                    return false;
                }
                s.*field = *on;
                return true;
            }};
}

// A setting whose value is one of a few words; the part of the program that uses it reads the word.
Setting Choice(std::string name, std::string help, std::string finnish, std::vector<std::string> words,
               std::optional<std::string> Settings::*field) {
    // Joins the words with bars: {"1", "2", "both"} gives "1|2|both". The first word gets no bar
    // because valueName is still empty then. The result serves both as the value's name in the
    // help and as the list in the refusal.
    std::string valueName;
    for (const std::string& w : words) valueName += (valueName.empty() ? "" : "|") + w;
    // valueName is copied here and not moved: the initializers run from left to right, and the
    // capture after it still needs the text.
    return {std::move(name), valueName, std::move(help), std::move(finnish),
            [field, words, valueName](std::string_view value, Settings& s, std::string& reason) {
                for (const std::string& w : words) {
                    // The match is exact, case included, so "Both" is refused where a switch would
                    // take "YES".
                    if (value == w) {
                        s.*field = w;
                        return true;
                    }
                }
                reason = "expects " + valueName + ", not '" + std::string(value) + "'";
                return false;
            }};
}

// A setting whose value is a file's path, kept as given.
Setting File(std::string name, std::string help, std::string finnish, std::optional<std::string> Settings::*field) {
    return {std::move(name), "FILE", std::move(help), std::move(finnish),
            [field](std::string_view value, Settings& s, std::string& reason) {
                // Only an empty path is refused here. Whether the file exists or can be opened is
                // not checked.
                if (value.empty()) {
                    reason = "expects a file";
                    return false;
                }
                s.*field = std::string(value);
                return true;
            }};
}

bool SameWord(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal walks b for as long as a lasts and would
    // read past a shorter b. Only a's characters are lowered, so b must already be in lower case,
    // as the words in ReadSwitch are.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast is needed because std::tolower is undefined for negative values, which a
               // byte above 0x7F becomes where char is signed.
               return std::tolower(static_cast<unsigned char>(x)) == y;
           });
}

}  // namespace

// The table is built on the first call and never changes afterwards, so references to it and
// pointers to its rows stay good while the program runs.
const std::vector<Setting>& AllSettings() {
    // clang-format off
    static const std::vector<Setting> table = {
        Switch("fullscreen", "start in fullscreen (Alt+Enter or F11 switches back)",
               "aloittaa koko näytöllä (Alt+Enter tai F11 vaihtaa takaisin)", &Settings::fullscreen),
        {"window", "WxH", "the window's size in pixels, e.g. 960x720 (otherwise the size it had last time)",
         "ikkunan koko pikseleinä, esim. 960x720 (muuten koko, joka sillä oli viimeksi)",
         [](std::string_view value, Settings& s, std::string& reason) {
             // Read into a local first, so that a refused size leaves s.window as it was.
             // ReadWindowSize fills in the reason itself.
             WindowSize size{};
             if (!ReadWindowSize(value, size, reason)) return false;
             s.window = size;
             return true;
         }},
        Choice("computer", "the computer plays player 1, player 2, or both sides (a demonstration)",
               "tietokone pelaa pelaajana 1, pelaajana 2 tai molempina (näytös)", {"1", "2", "both"},
               &Settings::computer),
        Choice("level", "the computer's skill: 1 easy, 2 normal (the default), 3 hard, 4 master (every core)",
               "tietokoneen taito: 1 helppo, 2 normaali (oletus), 3 vaikea, 4 mestari (kaikilla ytimillä)",
               {"1", "2", "3", "4"}, &Settings::level),
        Choice("filter", "how the picture is enlarged: sharp (the default), nearest (square pixels) or crt "
               "(scanlines and a shadow mask at a whole-factor scale)",
               "miten kuva suurennetaan: sharp (oletus), nearest (neliön muotoiset pikselit) tai crt (juovat ja "
               "varjomaski kokonaisella kertoimella)", {"sharp", "nearest", "crt"}, &Settings::filter),
        Choice("renderer", "who draws the picture: auto (the default: the graphics card where its OpenGL driver is "
               "hardware), software or gpu",
               "kuka piirtää kuvan: auto (oletus: näytönohjain, jos sen OpenGL-ajuri on laitteistoa), software tai gpu",
               {"auto", "software", "gpu"}, &Settings::renderer),
        File("record", "write the match to FILE as a key script that viivaruutu-headless --keys-file replays",
             "kirjoittaa ottelun tiedostoon FILE näppäinskriptinä, jonka viivaruutu-headless --keys-file toistaa",
             &Settings::record),
        File("play", "replay a recorded match at real speed (the keyboard then only ends the program)",
             "toistaa tallennetun ottelun oikeassa tahdissa (näppäimistö vain lopettaa ohjelman)", &Settings::play),
        {"online", "URL", "play online: ws://HOST:PORT/ makes a match and writes its link, a room link joins one",
         "pelaa verkossa: ws://HOST:PORT/ tekee ottelun ja kirjoittaa sen linkin, huoneen linkki liittyy otteluun",
         [](std::string_view value, Settings& s, std::string&) {
             // Any text is accepted, even an empty one, so this reader never fails and leaves the
             // reason parameter unnamed.
             s.online = std::string(value);
             return true;
         }},
        Choice("language", "the language of the game's texts and keys and of this help: fi (Finnish, the default) "
               "or en (English)",
               "pelin tekstien ja näppäinten sekä tämän ohjeen kieli: fi (suomi, oletus) tai en (englanti)",
               {"fi", "en"}, &Settings::language),
        {"reconnect", "S", "online, how many seconds a dropped connection is made again to take the seat back "
         "(300; 0 ends the match at once)",
         "verkkopelissä: kuinka monta sekuntia katkennutta yhteyttä muodostetaan uudelleen paikan saamiseksi "
         "takaisin (300; 0 päättää ottelun heti)",
         [](std::string_view value, Settings& s, std::string& reason) {
             std::uint64_t seconds = 0;
             // The upper bound, one day in seconds, also keeps the cast to int below lossless.
             // Zero is a valid value, distinct from a field left empty.
             if (!ReadNumber(value, 0, 86400, seconds)) {
                 reason = "expects seconds from 0 to 86400, not '" + std::string(value) + "'";
                 return false;
             }
             s.reconnect = static_cast<int>(seconds);
             return true;
         }},
    };
    // clang-format on
    return table;
}

const Setting* FindSetting(std::string_view name) {
    // The comparison is exact and case-sensitive, and the first row of that name wins. The address
    // returned points into the static table, so the caller must not free it.
    for (const Setting& s : AllSettings()) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

std::optional<bool> ReadSwitch(std::string_view value) {
    // "ON" and "1" give true, "Off" gives false, while "2" or an empty value falls through both
    // loops to nullopt.
    for (const char* word : {"yes", "true", "on", "1"}) {
        if (SameWord(value, word)) return true;
    }
    for (const char* word : {"no", "false", "off", "0"}) {
        if (SameWord(value, word)) return false;
    }
    return std::nullopt;
}

bool ReadNumber(std::string_view text, std::uint64_t low, std::uint64_t high, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    // Parsed into a local, so value is written only on success.
    std::uint64_t n = 0;
    const auto [stop, error] = std::from_chars(text.data(), end, n);
    // from_chars takes no leading space or plus sign, and no minus for an unsigned type; a number
    // too big for 64 bits comes back as an error. It stops quietly at the first non-digit, so
    // "12a" is caught by stop != end. Leading zeros pass: "007" is 7.
    if (text.empty() || error != std::errc() || stop != end || n < low || n > high) return false;
    value = n;
    return true;
}

bool ReadWindowSize(std::string_view value, WindowSize& size, std::string& reason) {
    const std::size_t x = value.find_first_of("xX");
    // A bound far above any window, so that "20000x100" counts as well formed and gets the message
    // about the range below, not the one about the form.
    constexpr std::uint64_t kAny = 999999999;
    std::uint64_t w = 0, h = 0;
    // The npos test must come first: npos + 1 wraps to 0, so without it "960" would be read as
    // 960x960. A second x, as in "960x720x2", fails because "720x2" is not all digits.
    if (x == std::string_view::npos || !ReadNumber(value.substr(0, x), 0, kAny, w) ||
        !ReadNumber(value.substr(x + 1), 0, kAny, h)) {
        reason = "expects WIDTHxHEIGHT, e.g. 960x720, not '" + std::string(value) + "'";
        return false;
    }
    // Both ends are inclusive: 320x240 passes and 319x240 does not. The message below spells the
    // limits out, so it must change along with kMinWindow and kMaxWindow.
    if (w < static_cast<std::uint64_t>(kMinWindow.width) || h < static_cast<std::uint64_t>(kMinWindow.height) ||
        w > static_cast<std::uint64_t>(kMaxWindow.width) || h > static_cast<std::uint64_t>(kMaxWindow.height)) {
        reason = "the window is 320x240 to 16384x16384 pixels, not " + std::string(value);
        return false;
    }
    size = {static_cast<int>(w), static_cast<int>(h)};
    return true;
}

}  // namespace settings
