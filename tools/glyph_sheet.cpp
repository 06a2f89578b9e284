// glyph-sheet OUT.png [SCALE]: every glyph of the three fonts, drawn through the fonts, as one enlarged PNG.
//
// Three 320 x 200 screens are drawn into video memory one after another and stacked top to bottom:
// the large font's capitals, digits and signs with two headings; its lower case with the results
// screen's lines and a line of its widest letters; and the small and medium fonts' glyphs with the
// texts the game writes in them.
// Every glyph cell is outlined in grey so that a glyph's ink can be judged against its cell.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/png_file.h"
#include "platform/vga.h"
#include "runtime/short_text.h"
#include "screen/framebuffer.h"
#include "text/large_font.h"
#include "text/large_glyphs.h"
#include "text/medium_font.h"
#include "text/medium_glyphs.h"
#include "text/small_font.h"
#include "text/small_glyphs.h"

namespace {

constexpr int kWidth = pc::kScreenWidth, kHeight = pc::kScreenHeight;
constexpr int kPages = 3;
constexpr int kSeparator = 2;  // screen pixels of grey between two screens on the sheet

// The sheet's own colours, set in the DAC before drawing.
constexpr std::uint8_t kBackground = 1, kOutline = 2, kInk = 3, kCaption = 4, kShadow = 5;

// The large font's repertoire in reading order, split over two screens.
// clang-format off
constexpr std::uint8_t kLargeFirstPage[] = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V',
    'W', 'X', 'Y', 'Z', 143, 142, 153, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '\'', ')', '-', ':'};
constexpr std::uint8_t kLargeSecondPage[] = {
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', 134, 132, 148};
// clang-format on

ShortText OneChar(std::uint8_t c) {
    ShortText t;
    t.length = 1;
    t.chars[0] = c;
    return t;
}

std::int16_t S16(int v) { return static_cast<std::int16_t>(v); }

// A one-pixel rectangle with corners (x1, y1) and (x2, y2).
void Frame(int x1, int y1, int x2, int y2) {
    DrawLine(S16(x1), S16(y1), S16(x2), S16(y1), kOutline);
    DrawLine(S16(x1), S16(y2), S16(x2), S16(y2), kOutline);
    DrawLine(S16(x1), S16(y1), S16(x1), S16(y2), kOutline);
    DrawLine(S16(x2), S16(y1), S16(x2), S16(y2), kOutline);
}

// Large glyphs in rows of 11, each 26 x 29 cell framed just outside its edges.
int DrawLargeGrid(const std::uint8_t* codes, int count, int top) {
    constexpr int kColumns = 11, kPitchX = LargeGlyph::kWidth + 2, kPitchY = LargeGlyph::kHeight + 2;
    const int left = (kWidth - kColumns * kPitchX) / 2 + 1;
    SetLargeColour(kInk);
    for (int n = 0; n < count; ++n) {
        const int x = left + (n % kColumns) * kPitchX, y = top + (n / kColumns) * kPitchY;
        Frame(x - 1, y - 1, x + LargeGlyph::kWidth, y + LargeGlyph::kHeight);
        SetLargePen(S16(x), S16(y));
        DrawLargeText(OneChar(codes[n]));
    }
    return top + (count + kColumns - 1) / kColumns * kPitchY;
}

// A heading as the game draws one: a dark copy, then the bright one a little right and down.
void LargeHeading(int x, int y, const char* text) {
    SetLargeColour(kShadow);
    SetLargePen(S16(x), S16(y));
    DrawLargeText(MakeText(text));
    SetLargeColour(kInk);
    SetLargePen(S16(x + 2), S16(y + 2));
    DrawLargeText(MakeText(text));
}

void SmallCaption(int x, int y, const char* text) {
    SetSmallColour(kCaption);
    SetSmallPen(S16(x), S16(y));
    DrawSmallText(MakeText(text));
}

void DrawLargePages(int page) {
    if (page == 0) {
        const int bottom = DrawLargeGrid(kLargeFirstPage, static_cast<int>(sizeof kLargeFirstPage), 3);
        LargeHeading(14, bottom + 2, "VIIVARUUTU 2");
        LargeHeading(14, bottom + 34, "TERVASKANTO");
        SmallCaption(2, 194, "LARGE FONT: CAPITALS / DIGITS / SIGNS");
    } else {
        const int bottom = DrawLargeGrid(kLargeSecondPage, static_cast<int>(sizeof kLargeSecondPage), 3);
        LargeHeading(4, bottom + 2, "Voittaja on 1");
        LargeHeading(4, bottom + 32, "Tasapeli (1) 2:");
        LargeHeading(4, bottom + 62, "Muumi 8-8 wow");
        SmallCaption(2, 194, "LARGE FONT: LOWER CASE");
    }
}

void DrawSmallAndMediumPage() {
    SmallCaption(2, 2, "SMALL FONT: 42 GLYPHS");
    SetSmallColour(kInk);
    constexpr int kSmallPerRow = 21, kSmallPitchX = SmallGlyph::kWidth + 6, kSmallPitchY = SmallGlyph::kHeight + 5;
    for (int n = 0; n < kSmallGlyphCount; ++n) {
        const int x = 6 + (n % kSmallPerRow) * kSmallPitchX, y = 12 + (n / kSmallPerRow) * kSmallPitchY;
        Frame(x - 1, y - 1, x + SmallGlyph::kWidth, y + SmallGlyph::kHeight);
        SetSmallPen(S16(x), S16(y));
        DrawSmallText(OneChar(kSmallGlyphs[n].code));
    }
    SetSmallColour(kInk);
    SetSmallPen(6, 36);
    DrawSmallText(MakeText("Pelaaja:   Viivaruutu 2   Pisteet: 1: 0  2: 0"));
    SetSmallPen(6, 44);
    DrawSmallText(MakeText("Nuolet: liikuttaa   Enter: Piirt{{ merkin   Paina ENTER"));
    SetSmallPen(6, 52);
    DrawSmallText(MakeText("Player:   Score:   Arrows: move   Enter: draws a mark   Press ENTER"));

    SmallCaption(2, 62, "MEDIUM FONT: 46 GLYPHS");
    SetMediumColour(kInk);
    constexpr int kMediumPerRow = 23, kMediumPitch = MediumGlyph::kWidth + 5;
    for (int n = 0; n < kMediumGlyphCount; ++n) {
        const int x = 8 + (n % kMediumPerRow) * kMediumPitch, y = 73 + (n / kMediumPerRow) * kMediumPitch;
        Frame(x - 1, y - 1, x + MediumGlyph::kWidth, y + MediumGlyph::kHeight);
        SetMediumPen(S16(x), S16(y));
        DrawMediumText(OneChar(kMediumGlyphs[n].code));
    }
    // The title's signature with its shadow, the replay question, the turn indicator's box, and the English
    // question.
    SetMediumColour(kShadow);
    SetMediumPen(6, 104);
    DrawMediumText(MakeText("Tervaskanto 1996"));
    SetMediumColour(kInk);
    SetMediumPen(8, 106);
    DrawMediumText(MakeText("Tervaskanto 1996"));
    SetMediumPen(8, 120);
    DrawMediumText(MakeText("Haluatko uuden pelin? K/e"));
    SetMediumPen(8, 134);
    DrawMediumText(MakeText("\x84\x8e \x94\x99 I1i 'x' 3.5, 7:8 - */?"));
    SetMediumColour(kCaption);
    SetMediumPen(8, 148);
    DrawMediumText(MakeText("__"));
    SetMediumColour(kInk);
    SetMediumPen(8, 148);
    DrawMediumText(MakeText("2"));
    SetMediumPen(40, 148);
    DrawMediumText(MakeText("Play again? Y/n"));
}

void SetSheetPalette() {
    pc::VgaResetForMode(pc::kModeGraphics);
    pc::DacWrite(kBackground, 0, 0, 20);
    pc::DacWrite(kOutline, 14, 14, 26);
    pc::DacWrite(kInk, 63, 63, 63);
    pc::DacWrite(kCaption, 63, 52, 12);
    pc::DacWrite(kShadow, 18, 18, 34);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUT.png [SCALE]\n", argv[0]);
        return 2;
    }
    const int scale = argc == 3 ? std::atoi(argv[2]) : 4;
    if (scale < 1 || scale > 8) {
        std::fprintf(stderr, "SCALE must be 1 to 8\n");
        return 2;
    }

    SetSheetPalette();
    const int pageHeight = (kHeight + kSeparator) * scale;
    const int outWidth = kWidth * scale, outHeight = pageHeight * kPages - kSeparator * scale;
    // Byte positions in the pictures: packed RGB, three bytes a pixel.
    const auto at = [](int x, int y, int width) { return static_cast<std::size_t>((y * width + x) * 3); };
    std::vector<std::uint8_t> sheet(at(0, outHeight, outWidth), 0x60);
    std::vector<std::uint8_t> screen(at(0, kHeight, kWidth));

    for (int page = 0; page < kPages; ++page) {
        FillScreen(kBackground);
        if (page < 2) {
            DrawLargePages(page);
        } else {
            DrawSmallAndMediumPage();
        }
        pc::RenderRgb(screen.data());
        // Nearest-neighbour enlargement: every screen pixel becomes a scale x scale square.
        for (int y = 0; y < kHeight * scale; ++y) {
            for (int x = 0; x < outWidth; ++x) {
                std::memcpy(&sheet[at(x, page * pageHeight + y, outWidth)], &screen[at(x / scale, y / scale, kWidth)],
                            3);
            }
        }
    }

    if (!formats::WritePng(argv[1], sheet.data(), outWidth, outHeight)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
