// The windowed build's own logic: the 4:3 scaler, the keyboard translation and the terminal style.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/scaler.h"
#include "platform/sdl/console_style.h"
#include "platform/sdl/gamepad.h"
#include "platform/sdl/key_translation.h"
#include "platform/sdl/window_place.h"

namespace {

using pc::PictureRect;

// ---- The picture ----

TEST(Scaler, FitsTheLargest43RectangleCentred) {
    struct Case {
        int w, h;
        pc::PictureRect want;
    } cases[] = {
        {960, 720, {0, 0, 960, 720}},     {1000, 600, {100, 0, 800, 600}}, {700, 700, {0, 87, 700, 525}},
        {1280, 1024, {0, 32, 1280, 960}}, {320, 240, {0, 0, 320, 240}},    {1921, 1080, {240, 0, 1440, 1080}},
    };
    for (const Case& c : cases) {
        const pc::PictureRect r = pc::FitPicture(c.w, c.h);
        EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h;
    }
}

// A point of the window names the source pixel the scaler draws there, whatever the window's size and
// border; the border names none.
TEST(Scaler, PointsOfTheWindowNameThePixelsDrawnThere) {
    for (auto [w, h] : {std::pair{960, 720}, {1600, 960}, {1000, 1000}, {333, 250}, {1921, 1080}}) {
        const pc::PictureRect r = pc::FitPicture(w, h);
        pc::ScaleAxis columns, rows;
        pc::BuildScaleAxis(320, r.w, columns);
        pc::BuildScaleAxis(200, r.h, rows);
        int px = 0, py = 0;
        for (int x = 0; x < r.w; ++x) {
            ASSERT_TRUE(pc::SourcePixelAt(r, 320, 200, r.x + x, r.y + r.h / 2, px, py)) << w << "x" << h;
            EXPECT_EQ(px, columns.first[static_cast<std::size_t>(x)]) << w << "x" << h << " at " << x;
        }
        for (int y = 0; y < r.h; ++y) {
            ASSERT_TRUE(pc::SourcePixelAt(r, 320, 200, r.x, r.y + y, px, py)) << w << "x" << h;
            EXPECT_EQ(py, rows.first[static_cast<std::size_t>(y)]) << w << "x" << h << " at " << y;
        }
        for (auto [x, y] : {std::pair{r.x - 1, r.y}, {r.x, r.y - 1}, {r.x + r.w, r.y}, {r.x, r.y + r.h}}) {
            EXPECT_FALSE(pc::SourcePixelAt(r, 320, 200, x, y, px, py)) << w << "x" << h << " at " << x << "," << y;
        }
    }
}

// Every source pixel gets its share of the output: output / source pixels' worth, to rounding.
TEST(Scaler, AxisGivesEachSourcePixelItsCoverage) {
    for (auto [s, d] : {std::pair{320, 960}, {200, 720}, {200, 750}, {320, 1000}, {200, 240}, {320, 333}}) {
        pc::ScaleAxis axis;
        pc::BuildScaleAxis(s, d, axis);
        std::vector<double> weight(static_cast<std::size_t>(s), 0.0);
        int blended = 0;
        for (int i = 0; i < d; ++i) {
            ASSERT_LT(axis.first[i], s);
            if (i > 0) {
                ASSERT_GE(axis.first[i], axis.first[i - 1]);
            }
            weight[axis.first[i]] += (256 - axis.share[i]) / 256.0;
            if (axis.share[i] != 0) {
                ++blended;
                weight[axis.first[i] + 1u] += axis.share[i] / 256.0;
            }
        }
        for (int k = 0; k < s; ++k) EXPECT_NEAR(weight[k], double(d) / s, 0.01) << s << "->" << d << " at " << k;
        // Only output pixels on a boundary blend: at most one per boundary, none at a whole factor.
        EXPECT_LE(blended, s - 1);
        if (d % s == 0) {
            EXPECT_EQ(blended, 0);
        }
    }
}

std::vector<std::uint32_t> Render(const std::uint8_t* pixels, const std::uint32_t* colours, int w, int h,
                                  pc::Filter filter = pc::Filter::Sharp) {
    pc::Scaler scaler;
    pc::ScalerResize(scaler, w, h, 320, 200, filter);
    pc::ScalerSetChannels(scaler, 0x00FF0000u, 0x0000FF00u, 0x000000FFu);
    pc::ScalerBeginFrame(scaler);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    for (int r = 0; r < h; ++r) pc::ScalerRenderRow(scaler, pixels, colours, r, &out[static_cast<std::size_t>(r) * w]);
    return out;
}

// A picture with runs of equal rows (as real screens have) and random colours.
struct TestPicture {
    std::uint8_t pixels[64000];
    std::uint32_t colours[256];
    TestPicture() {
        std::mt19937 rng(7);
        for (auto& c : colours) c = static_cast<std::uint32_t>(rng());
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = static_cast<std::uint8_t>(rng());
            if (y % 7 > 2) std::memcpy(pixels + y * 320, pixels + (y - 1) * 320, 320);
        }
    }
};

TEST(Scaler, WholeFactorsAreNearestNeighbour) {
    static TestPicture p;
    const auto out = Render(p.pixels, p.colours, 960, 600);
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 960; ++x) {
            ASSERT_EQ(out[y * 960 + x], p.colours[p.pixels[(y / 3) * 320 + x / 3]]) << x << "," << y;
        }
    }
}

TEST(Filters, NearestKeepsEverySourceColourWholeAtAnySize) {
    static TestPicture p;
    for (auto [w, h] : {std::pair{960, 720}, {1000, 750}, {333, 250}}) {
        const auto out = Render(p.pixels, p.colours, w, h, pc::Filter::Nearest);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int sx = x * 320 / w, sy = y * 200 / h;
                ASSERT_EQ(out[static_cast<std::size_t>(y) * w + x], p.colours[p.pixels[sy * 320 + sx]])
                    << w << "x" << h << " at " << x << "," << y;
            }
        }
    }
}

TEST(Filters, CrtPictureIsAWholeNumberOfRowsASourceRow) {
    struct Case {
        int w, h;
        pc::PictureRect want;
    } cases[] = {
        {960, 720, {80, 60, 800, 600}}, {1280, 1024, {106, 112, 1067, 800}}, {1600, 1200, {0, 0, 1600, 1200}},
        {320, 240, {26, 20, 267, 200}}, {300, 150, {50, 0, 200, 150}},  // too small for one row a row: the box
    };
    for (const Case& c : cases) {
        const pc::PictureRect r = pc::FitPictureFor(pc::Filter::Crt, c.w, c.h, 200);
        EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h;
    }
    // The other filters keep the 4:3 box.
    const pc::PictureRect box = pc::FitPictureFor(pc::Filter::Nearest, 960, 720, 200);
    EXPECT_EQ(box.w * 1000 + box.h, 960 * 1000 + 720);
}

TEST(Filters, CrtDimsTheScanlineAndTwoChannelsOfEachMaskColumn) {
    // A white picture: each column of three keeps red, green or blue whole and three quarters of the
    // others; the last of each source row's three rows keeps five eighths of that.
    static std::uint8_t white[64000] = {};
    std::uint32_t colours[256] = {};
    colours[0] = 0x00FFFFFFu;
    const auto out = Render(white, colours, 960, 600, pc::Filter::Crt);
    auto channels = [&](int x, int y) {
        const std::uint32_t v = out[static_cast<std::size_t>(y) * 960 + x];
        return std::vector<int>{int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)};
    };
    EXPECT_EQ(channels(0, 0), (std::vector<int>{255, 192, 192}));
    EXPECT_EQ(channels(1, 0), (std::vector<int>{192, 255, 192}));
    EXPECT_EQ(channels(2, 1), (std::vector<int>{192, 192, 255}));
    EXPECT_EQ(channels(3, 1), channels(0, 0));
    const std::vector<int> scan = channels(0, 2), bright = channels(0, 0);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(scan[c], bright[c] * 5 / 8, 2) << c;
    EXPECT_EQ(channels(0, 3), channels(0, 0)) << "the next source row starts bright";
    // Any picture (rows repeating, colours changing along them, blends at 800 wide) is its sharp picture
    // under the mask and the scanlines, to rounding.
    static TestPicture p;
    const auto sharp = Render(p.pixels, p.colours, 800, 600);
    const auto crt = Render(p.pixels, p.colours, 800, 600, pc::Filter::Crt);
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * 800 + x;
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;  // red, green, blue
                double want = (sharp[i] >> shift & 255) * (c == x % 3 ? 1.0 : 0.75);
                if (y % 3 == 2) want *= 0.625;
                ASSERT_NEAR(double(crt[i] >> shift & 255), want, 3.0) << x << "," << y << " channel " << c;
            }
        }
    }
}

TEST(Filters, NamedByTheirWords) {
    pc::Filter f{};
    EXPECT_TRUE(pc::FilterNamed("crt", f));
    EXPECT_EQ(f, pc::Filter::Crt);
    EXPECT_TRUE(pc::FilterNamed("nearest", f));
    EXPECT_EQ(f, pc::Filter::Nearest);
    EXPECT_TRUE(pc::FilterNamed("sharp", f));
    EXPECT_EQ(f, pc::Filter::Sharp);
    EXPECT_FALSE(pc::FilterNamed("CRT", f));
    EXPECT_FALSE(pc::FilterNamed("", f));
}

// Against a direct model: each output pixel is the coverage-weighted mean of the source pixels under it.
TEST(Scaler, OtherSizesBlendOnlyWhereAPixelStraddlesTwo) {
    static TestPicture p;
    for (auto [w, h] : {std::pair{960, 720}, {1000, 750}, {333, 250}, {1440, 1080}}) {
        const auto out = Render(p.pixels, p.colours, w, h);
        for (int y = 0; y < h; ++y) {
            const double y0 = double(y) * 200 / h, y1 = double(y + 1) * 200 / h;
            for (int x = 0; x < w; ++x) {
                const double x0 = double(x) * 320 / w, x1 = double(x + 1) * 320 / w;
                double sum[4] = {};
                for (int sy = int(y0); sy < 200 && sy < y1; ++sy) {
                    const double cy = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
                    for (int sx = int(x0); sx < 320 && sx < x1; ++sx) {
                        const double c = cy * (std::min(x1, sx + 1.0) - std::max(x0, double(sx)));
                        const std::uint32_t v = p.colours[p.pixels[sy * 320 + sx]];
                        for (int b = 0; b < 4; ++b) sum[b] += c * ((v >> (8 * b)) & 255);
                    }
                }
                const double area = (x1 - x0) * (y1 - y0);
                const std::uint32_t got = out[static_cast<std::size_t>(y) * w + x];
                for (int b = 0; b < 4; ++b) {
                    ASSERT_NEAR(double((got >> (8 * b)) & 255), sum[b] / area, 3.0)
                        << w << "x" << h << " at " << x << "," << y << " byte " << b;
                }
            }
        }
    }
}

// ---- The keyboard ----

SDL_Event KeyDown(SDL_Scancode sc, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

SDL_Event KeyUp(SDL_Scancode sc) {
    SDL_Event e = KeyDown(sc);
    e.type = SDL_KEYUP;
    return e;
}

SDL_Event Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

SDL_Event FocusLost() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    return e;
}

// The keys that a sequence of events types, as "char/scan" pairs, with "F" for a fullscreen toggle and "P"
// and "W" for screenshots of the picture and of the window.
std::string Typed(const std::vector<SDL_Event>& events) {
    sdl::ResetKeyTranslation();
    std::string s;
    for (const SDL_Event& e : events) {
        const sdl::KeyTranslation t = sdl::TranslateKeyEvent(e);
        if (t.toggleFullscreen) s += "F ";
        if (t.screenshot == sdl::Screenshot::Picture) s += "P ";
        if (t.screenshot == sdl::Screenshot::Window) s += "W ";
        for (std::size_t i = 0; i < t.count; ++i) {
            s += std::to_string(t.keys[i].character) + "/" + std::to_string(t.keys[i].scan) + " ";
        }
    }
    return s;
}

TEST(Keys, BiosCodes) {
    EXPECT_EQ(Typed({KeyDown(SDL_SCANCODE_UP), KeyDown(SDL_SCANCODE_LEFT), KeyDown(SDL_SCANCODE_RIGHT),
                     KeyDown(SDL_SCANCODE_DOWN)}),
              "0/72 0/75 0/77 0/80 ");
    // The keypad: arrows with Num Lock off, digits (as text) with it on; its Enter is Enter.
    EXPECT_EQ(Typed({KeyDown(SDL_SCANCODE_KP_8), KeyDown(SDL_SCANCODE_KP_4), KeyDown(SDL_SCANCODE_KP_6),
                     KeyDown(SDL_SCANCODE_KP_2), KeyDown(SDL_SCANCODE_KP_ENTER)}),
              "0/72 0/75 0/77 0/80 13/28 ");
    EXPECT_EQ(Typed({KeyDown(SDL_SCANCODE_KP_8, KMOD_NUM), Text("8")}), "56/72 ");
    EXPECT_EQ(Typed({KeyDown(SDL_SCANCODE_RETURN), KeyDown(SDL_SCANCODE_ESCAPE)}), "13/28 27/1 ");
    // Shift matters: "K" and "k" are different keys to the game.
    EXPECT_EQ(Typed({KeyDown(SDL_SCANCODE_K, KMOD_LSHIFT), Text("K"), KeyDown(SDL_SCANCODE_K), Text("k")}),
              "75/37 107/37 ");
    EXPECT_EQ(Typed({KeyDown(SDL_SCANCODE_PERIOD), Text(".")}), "46/52 ");
}

TEST(Keys, CharactersInCodePage437) {
    EXPECT_EQ(Typed({KeyDown(SDL_SCANCODE_APOSTROPHE), Text("ä"), KeyDown(SDL_SCANCODE_SEMICOLON), Text("ö"),
                     KeyDown(SDL_SCANCODE_LEFTBRACKET), Text("å")}),
              "132/40 148/39 134/26 ");
    EXPECT_EQ(Typed({Text("Ä"), Text("Ö"), Text("Å")}), "142/0 153/0 143/0 ");
    // The code page has no euro sign: it is dropped, and the rest of the text still comes.
    EXPECT_EQ(Typed({KeyDown(SDL_SCANCODE_E), Text("€"), Text("€a")}), "97/0 ");
}

TEST(Keys, FullscreenKeysNeverReachTheGame) {
    EXPECT_EQ(Typed({KeyDown(SDL_SCANCODE_RETURN, KMOD_LALT), KeyDown(SDL_SCANCODE_KP_ENTER, KMOD_RALT),
                     KeyDown(SDL_SCANCODE_F11)}),
              "F F F ");
    // A held F11 toggles once.
    EXPECT_EQ(Typed({KeyDown(SDL_SCANCODE_F11), KeyDown(SDL_SCANCODE_F11, 0, 1), KeyDown(SDL_SCANCODE_F11, 0, 1)}),
              "F ");
    // F12 is the window's too: it saves a picture, once however long it is held, and types nothing.
    EXPECT_EQ(Typed({KeyDown(SDL_SCANCODE_F12), KeyDown(SDL_SCANCODE_F12, 0, 1), KeyDown(SDL_SCANCODE_F12, KMOD_LSHIFT),
                     KeyDown(SDL_SCANCODE_F12, KMOD_RSHIFT)}),
              "P W W ");
}

// Each family of the PC keyboard, with the codes the BIOS reports for it.
TEST(Keys, EveryKeyOfThePcKeyboard) {
    struct Case {
        const char* family;
        std::vector<SDL_Event> events;
        const char* typed;
    } cases[] = {
        {"function keys",
         {KeyDown(SDL_SCANCODE_F1), KeyDown(SDL_SCANCODE_F5), KeyDown(SDL_SCANCODE_F10)},
         "0/59 0/63 0/68 "},
        {"shifted function keys",
         {KeyDown(SDL_SCANCODE_F1, KMOD_LSHIFT), KeyDown(SDL_SCANCODE_F1, KMOD_RCTRL),
          KeyDown(SDL_SCANCODE_F10, KMOD_LALT), KeyDown(SDL_SCANCODE_F10, KMOD_LCTRL)},
         "0/84 0/94 0/113 0/103 "},
        {"grey cursor keys",
         {KeyDown(SDL_SCANCODE_HOME), KeyDown(SDL_SCANCODE_END), KeyDown(SDL_SCANCODE_PAGEUP),
          KeyDown(SDL_SCANCODE_PAGEDOWN), KeyDown(SDL_SCANCODE_INSERT), KeyDown(SDL_SCANCODE_DELETE)},
         "0/71 0/79 0/73 0/81 0/82 0/83 "},
        {"keypad without Num Lock",
         {KeyDown(SDL_SCANCODE_KP_7), KeyDown(SDL_SCANCODE_KP_1), KeyDown(SDL_SCANCODE_KP_9),
          KeyDown(SDL_SCANCODE_KP_3), KeyDown(SDL_SCANCODE_KP_0), KeyDown(SDL_SCANCODE_KP_PERIOD)},
         "0/71 0/79 0/73 0/81 0/82 0/83 "},
        {"keypad digits with Num Lock",
         {KeyDown(SDL_SCANCODE_KP_7, KMOD_NUM), Text("7"), KeyDown(SDL_SCANCODE_KP_0, KMOD_NUM), Text("0")},
         "55/71 48/82 "},
        {"Ctrl and a letter",
         {KeyDown(SDL_SCANCODE_A, KMOD_LCTRL), Text("a"), KeyDown(SDL_SCANCODE_M, KMOD_RCTRL),
          KeyDown(SDL_SCANCODE_Z, KMOD_LCTRL), KeyDown(SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL)},
         "1/30 13/50 26/44 27/26 "},
        {"Alt and a letter",
         {KeyDown(SDL_SCANCODE_X, KMOD_LALT), Text("x"), KeyDown(SDL_SCANCODE_K, KMOD_LALT)},
         "0/45 0/37 "},
        {"Ctrl and an arrow",
         {KeyDown(SDL_SCANCODE_UP, KMOD_LCTRL), KeyDown(SDL_SCANCODE_LEFT, KMOD_LCTRL),
          KeyDown(SDL_SCANCODE_RIGHT, KMOD_LCTRL), KeyDown(SDL_SCANCODE_DOWN, KMOD_LCTRL)},
         "0/141 0/115 0/116 0/145 "},
        {"Backspace, Tab and Shift+Tab",
         {KeyDown(SDL_SCANCODE_BACKSPACE), KeyDown(SDL_SCANCODE_TAB), KeyDown(SDL_SCANCODE_TAB, KMOD_LSHIFT)},
         "8/14 9/15 0/15 "},
        {"AltGr types its character", {KeyDown(SDL_SCANCODE_2, KMOD_RALT), Text("@")}, "64/3 "},
        {"locks and unknown keys type nothing",
         {KeyDown(SDL_SCANCODE_CAPSLOCK), KeyDown(SDL_SCANCODE_NUMLOCKCLEAR), KeyDown(SDL_SCANCODE_APPLICATION)},
         ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Typed(c.events), c.typed) << c.family;
}

TEST(Keys, RepeatsStopWithTheFocus) {
    EXPECT_EQ(Typed({KeyDown(SDL_SCANCODE_RIGHT), KeyDown(SDL_SCANCODE_RIGHT, 0, 1),  // held: repeats
                     FocusLost(), KeyDown(SDL_SCANCODE_RIGHT, 0, 1),  // a repeat of a key pressed before: stale
                     KeyDown(SDL_SCANCODE_A, 0, 1), Text("a"), KeyDown(SDL_SCANCODE_RIGHT),
                     KeyDown(SDL_SCANCODE_RIGHT, 0, 1),  // pressed anew: repeats
                     KeyUp(SDL_SCANCODE_RIGHT), KeyDown(SDL_SCANCODE_RIGHT, 0, 1)}),
              "0/77 0/77 0/77 0/77 ");
}

// ---- Gamepads ----

SDL_Event PadButton(SDL_JoystickID pad, SDL_GameControllerButton button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = pad;
    e.cbutton.button = static_cast<Uint8>(button);
    return e;
}

SDL_Event PadAxis(SDL_JoystickID pad, SDL_GameControllerAxis axis, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = pad;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(value);
    return e;
}

std::string Keys(const sdl::GamepadKeys& k) {
    std::string s;
    for (std::size_t i = 0; i < k.count; ++i) {
        s += std::to_string(k.keys[i].character) + "/" + std::to_string(k.keys[i].scan) + " ";
    }
    return s;
}

constexpr std::int64_t kMs = 1'000'000;

TEST(Gamepad, ButtonsAreTheirKeys) {
    sdl::ResetGamepads();
    struct Case {
        SDL_GameControllerButton button;
        const char* typed;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, "0/72 "},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "0/80 "},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "0/75 "}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "0/77 "},
        {SDL_CONTROLLER_BUTTON_A, "13/28 "},        {SDL_CONTROLLER_BUTTON_START, "13/28 "},
        {SDL_CONTROLLER_BUTTON_B, "27/1 "},         {SDL_CONTROLLER_BUTTON_X, ""},
        {SDL_CONTROLLER_BUTTON_BACK, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Keys(sdl::GamepadEvent(PadButton(0, c.button, true), 0)), c.typed) << c.button;
        EXPECT_EQ(Keys(sdl::GamepadEvent(PadButton(0, c.button, false), 0)), "") << c.button;
    }
}

TEST(Gamepad, AHeldDirectionRepeatsLikeAHeldKey) {
    sdl::ResetGamepads();
    EXPECT_EQ(Keys(sdl::GamepadEvent(PadButton(3, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true), 0)), "0/77 ");
    EXPECT_EQ(sdl::GamepadNextRepeat(), 500 * kMs);
    EXPECT_EQ(Keys(sdl::GamepadRepeats(499 * kMs)), "");
    EXPECT_EQ(Keys(sdl::GamepadRepeats(500 * kMs)), "0/77 ");
    EXPECT_EQ(Keys(sdl::GamepadRepeats(599 * kMs)), "");
    EXPECT_EQ(Keys(sdl::GamepadRepeats(600 * kMs)), "0/77 ");
    // A wait that overslept gets one repeat, and the rate goes on from then.
    EXPECT_EQ(Keys(sdl::GamepadRepeats(2000 * kMs)), "0/77 ");
    EXPECT_EQ(sdl::GamepadNextRepeat(), 2100 * kMs);
    // A second pad's press types at once and repeats on its own; the first pad's repeat goes on.
    EXPECT_EQ(Keys(sdl::GamepadEvent(PadButton(4, SDL_CONTROLLER_BUTTON_DPAD_UP, true), 2050 * kMs)), "0/72 ");
    EXPECT_EQ(Keys(sdl::GamepadRepeats(2100 * kMs)), "0/77 ");
    EXPECT_EQ(Keys(sdl::GamepadRepeats(2550 * kMs)), "0/77 0/72 ");
    // Letting go (or unplugging) ends a pad's repeat.
    (void)sdl::GamepadEvent(PadButton(3, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false), 2560 * kMs);
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = 4;
    (void)sdl::GamepadEvent(removed, 2560 * kMs);
    EXPECT_EQ(Keys(sdl::GamepadRepeats(5000 * kMs)), "");
    EXPECT_EQ(sdl::GamepadNextRepeat(), std::numeric_limits<std::int64_t>::max());
}

TEST(Gamepad, TheStickLeansPastADeadZoneAndLetsGoNearTheMiddle) {
    sdl::ResetGamepads();
    auto lean = [](SDL_GameControllerAxis axis, int value) {
        return Keys(sdl::GamepadEvent(PadAxis(1, axis, value), 0));
    };
    EXPECT_EQ(lean(SDL_CONTROLLER_AXIS_LEFTX, 12000), "");  // inside the dead zone
    EXPECT_EQ(lean(SDL_CONTROLLER_AXIS_LEFTX, 20000), "0/77 ");
    EXPECT_EQ(lean(SDL_CONTROLLER_AXIS_LEFTX, 12000), "");  // easing off a little keeps it held
    EXPECT_EQ(lean(SDL_CONTROLLER_AXIS_LEFTX, 32767), "");
    EXPECT_EQ(lean(SDL_CONTROLLER_AXIS_LEFTX, 5000), "");  // let go
    EXPECT_EQ(sdl::GamepadNextRepeat(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(lean(SDL_CONTROLLER_AXIS_LEFTX, -32768), "0/75 ");
    EXPECT_EQ(lean(SDL_CONTROLLER_AXIS_LEFTX, 32767), "0/77 ");  // straight across
    EXPECT_EQ(lean(SDL_CONTROLLER_AXIS_LEFTY, -20000), "0/72 ");
    EXPECT_EQ(lean(SDL_CONTROLLER_AXIS_LEFTY, 20000), "0/80 ");
    EXPECT_EQ(lean(SDL_CONTROLLER_AXIS_RIGHTX, 32767), "");  // the right stick types nothing
}

// ---- The terminal ----

TEST(ConsoleStyle, ColoursOnlyOnARealTerminal) {
    struct Case {
        bool tty;
        const char* term;
        bool ansi;
    } cases[] = {
        {true, "xterm-256color", true}, {true, "linux", true}, {true, "dumb", false},
        {true, nullptr, false},         {true, "", false},     {false, "xterm", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sdl::ChooseTerminalStyle(c.tty, c.term, true).ansiColours, c.ansi)
            << c.tty << " " << (c.term ? c.term : "(unset)");
    }
}

TEST(ConsoleStyle, Utf8FromTheLocale) {
    struct Case {
        const char* codeset;  // null: the locale could not be set
        const char* name;
        bool utf8;
    } cases[] = {
        {"UTF-8", "fi_FI.UTF-8", true}, {"ANSI_X3.4-1968", "C", false}, {"ISO-8859-15", "fi_FI@euro", false},
        {nullptr, "fi_FI.UTF-8", true}, {nullptr, "en_US.utf8", true},  {nullptr, "C", false},
        {nullptr, nullptr, false},      {"UTF-8", "C", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sdl::LocaleIsUtf8(c.codeset, c.name), c.utf8)
            << (c.codeset ? c.codeset : "(none)") << " " << (c.name ? c.name : "(unset)");
        EXPECT_EQ(sdl::ChooseTerminalStyle(true, "xterm", c.utf8).utf8, c.utf8);
    }
}

// The window's first place: as remembered while that stays on a display, sized to fit the display it is on.
TEST(WindowPlace, RememberedPlacesStayOnTheDisplays) {
    const std::vector<sdl::Area> two = {{0, 0, 1280, 1000}, {1280, 0, 1920, 1050}};
    const std::vector<sdl::Area> small = {{0, 0, 800, 570}};
    const struct {
        int w, h;
        bool placed;
        int x, y;
        std::vector<sdl::Area> displays;
        sdl::Area area;
        bool centred;
    } cases[] = {
        {0, 0, false, 0, 0, two, {0, 0, 960, 720}, true},                // the default size, centred
        {0, 0, false, 0, 0, small, {0, 0, 640, 480}, true},              // smaller on a small display
        {0, 0, true, 50, 60, two, {50, 60, 960, 720}, true},             // a place without a size is no place
        {700, 560, true, 120, 90, two, {120, 90, 700, 560}, false},      // as remembered
        {700, 560, true, 1500, 200, two, {1500, 200, 700, 560}, false},  // on the second display
        {700, 560, true, 4000, 200, two, {4000, 200, 700, 560}, true},   // that display is gone: centred
        {700, 560, true, -700, 10, two, {-700, 10, 700, 560}, true},     // its middle off the left edge
        {1000, 700, true, 0, 0, small, {0, 0, 800, 570}, false},         // fit to the display it is on
        {2400, 1800, true, 0, 0, small, {0, 0, 800, 570}, true},         // its middle beyond it too
        {800, 600, true, 10, 10, {}, {10, 10, 800, 600}, true},          // no display reported
    };
    for (const auto& c : cases) {
        const sdl::Placement p = sdl::PlaceWindow(c.w, c.h, c.placed, c.x, c.y, c.displays);
        EXPECT_EQ(p.centred, c.centred) << c.w << "x" << c.h << "+" << c.x << "+" << c.y;
        EXPECT_EQ(p.area.w, c.area.w) << c.x;
        EXPECT_EQ(p.area.h, c.area.h) << c.x;
        if (!p.centred) {
            EXPECT_EQ(p.area.x, c.area.x);
            EXPECT_EQ(p.area.y, c.area.y);
        }
    }
}

}  // namespace
