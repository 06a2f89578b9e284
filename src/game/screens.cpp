// The title, results and farewell screens; title and results share the rotating stripe ramp.
#include "game/screens.h"

#include "game/state.h"
#include "game/texts.h"
#include "runtime/runtime.h"
#include "screen/framebuffer.h"
#include "text/large_font.h"
#include "text/medium_font.h"

namespace game {

DacColor RampTable[17];

namespace {

constexpr std::uint8_t kRampFirst = 120;
constexpr int kRampLength = 17;

ShortText WinnerText;

constexpr std::uint8_t kBlock = 219;  // a full character cell in code page 437

void FarewellLine(std::uint8_t colour, const char* text) {
    SetTextColour(colour);
    WriteText(MakeText(text));
    WriteLine();
}

void FarewellLine(std::uint8_t colour, TextId id) { FarewellLine(colour, Text(id)); }

// Whether the code read last answers the question. In Finnish every code counts by itself, an extended key's
// second code too, so the left arrow (0, 75) answers like "K". In English the letters count only as typed,
// and the left arrow still plays again: the code after a 0 is the arrow's, a K alone is no answer.
bool Decides(std::uint8_t code, bool afterExtended) {
    if (code == kKeyEnter || code == kKeyEsc) return true;
    if (afterExtended && CurrentLanguage() == Language::English) return code == kScanLeft;
    return code == YesLetter() || code == NoLetter();
}

void Blocks(std::uint8_t colour, std::uint8_t count) {
    ShortText t;
    for (t.length = 0; t.length < count; ++t.length) t.chars[t.length] = kBlock;
    SetTextColour(colour);
    WriteText(t);
}

}  // namespace

void PrepareScreen() {
    ClearVideoMemory();
    RestoreStartPalette();
    SetDacEntry(15, 63, 63, 63);
    SetDacEntry(250, 10, 0, 20);
    SetDacEntry(251, 20, 0, 30);
    SetDacEntry(200, 63, 63, 63);
}

void PrepareRamp() {
    for (int i = 0; i <= 8; ++i) {
        SetDacEntry(static_cast<std::uint8_t>(kRampFirst + i), 0, static_cast<std::uint8_t>(20 + 5 * i),
                    static_cast<std::uint8_t>(60 - 5 * i));
    }
    for (int i = 0; i <= 7; ++i) {
        SetDacEntry(static_cast<std::uint8_t>(129 + i), 0, static_cast<std::uint8_t>(55 - 5 * i),
                    static_cast<std::uint8_t>(25 + 5 * i));
    }
    for (int k = 0; k < kRampLength; ++k) {
        DacColor& e = RampTable[k];
        GetDacEntry(static_cast<std::uint8_t>(kRampFirst + k), e.red, e.green, e.blue);
    }
}

void RotateRamp() {
    const DacColor kept = RampTable[kRampLength - 1];
    MoveBytes(&RampTable[0], &RampTable[1], sizeof(DacColor) * (kRampLength - 1));
    RampTable[0] = kept;
    for (int k = 0; k < kRampLength; ++k) {
        const DacColor& e = RampTable[k];
        SetDacEntry(static_cast<std::uint8_t>(kRampFirst + k), e.red, e.green, e.blue);
    }
}

std::uint8_t StripeColour(int n) {
    const int p = (n - 1) % 32;
    return static_cast<std::uint8_t>(p <= 16 ? 120 + p : 152 - p);
}

void ShowTitle() {
    for (std::int16_t x = 1; x <= 319; ++x) DrawLine(x, 1, x, 199, StripeColour(x));

    SetLargeColour(23);
    SetLargePen(16, 6);
    DrawLargeText(MakeText(Text(TextId::NameCapitals)));
    SetLargeColour(15);
    SetLargePen(20, 10);
    DrawLargeText(MakeText(Text(TextId::NameCapitals)));

    SetMediumColour(23);
    SetMediumPen(83, 48);
    DrawMediumText(MakeText(Text(TextId::Maker)));
    SetMediumColour(15);
    SetMediumPen(85, 50);
    DrawMediumText(MakeText(Text(TextId::Maker)));

    FadeIn();
    FlushKeys();
    CurrentPhase = Phase::Title;
    do {
        RotateRamp();
        WaitRetrace();
    } while (!KeyWaiting());
    CurrentPhase = Phase::Busy;
    FlushKeys();
    FadeOut(8);
}

void ShowResults() {
    PrepareScreen();
    PrepareRamp();
    SaveFadeTarget();
    BlackOutPalette();

    for (std::int16_t y = 1; y <= 199; ++y) DrawLine(1, y, 319, y, StripeColour(y));

    if (Match.winner != 0) {
        WinnerText = IntToText(Match.winner, 0);
        SetLargePen(1, 1);
        SetLargeColour(23);
        DrawLargeText(MakeText(Text(TextId::WinnerIs)));
        SetLargePen(3, 3);
        SetLargeColour(15);
        DrawLargeText(MakeText(Text(TextId::WinnerIs)));
        DrawLargeText(WinnerText);
    } else {
        SetLargePen(1, 1);
        SetLargeColour(23);
        DrawLargeText(MakeText(Text(TextId::Draw)));
        SetLargePen(3, 3);
        SetLargeColour(29);
        DrawLargeText(MakeText(Text(TextId::Draw)));
    }

    Score1Text = IntToText(Match.score[1], 0);
    Score2Text = IntToText(Match.score[2], 0);
    SetLargePen(10, 80);
    SetLargeColour(12);
    DrawLargeText(MakeText(Text(TextId::ScoreOne)));
    DrawLargeText(Score1Text);
    SetLargePen(200, 80);
    SetLargeColour(2);
    DrawLargeText(MakeText(Text(TextId::ScoreTwo)));
    DrawLargeText(Score2Text);

    SetMediumColour(15);
    SetMediumPen(kReplayQuestionX, kReplayQuestionY);
    DrawMediumText(MakeText(Text(TextId::ReplayQuestion)));

    FadeIn();
    // Drops the key that ended the win announcement and whatever was typed while the screen was built.
    FlushKeys();

    // Every waiting code is read each frame and only the last one decides, each code by itself.
    LastKey = '.';
    bool afterExtended = false;
    CurrentPhase = Phase::Question;
    do {
        RotateRamp();
        WaitRetrace();
        while (KeyWaiting()) {
            afterExtended = LastKey == 0;
            LastKey = UpperCase(ReadKeyCode());
        }
    } while (!Decides(LastKey, afterExtended));
    CurrentPhase = Phase::Busy;
}

bool EndsMatch(std::uint8_t decidingKey) { return decidingKey == kKeyEsc || decidingKey == NoLetter(); }

void ShowFarewell() {
    FarewellLine(15, "");
    FarewellLine(15, TextId::Name);
    FarewellLine(15, "");
    FarewellLine(7, TextId::Greeting);
    FarewellLine(7, "");
    FarewellLine(15, TextId::MadeBy);
    FarewellLine(15, TextId::Finished);
    FarewellLine(9, "");
    FarewellLine(9, TextId::Slogan);
    FarewellLine(9, "");

    // A 9 x 3 flag: white with a light blue cross in cells 5 and 6 and across the middle line.
    Blocks(15, 4);
    Blocks(9, 2);
    Blocks(15, 3);
    WriteLine();
    Blocks(9, 9);
    WriteLine();
    Blocks(15, 4);
    Blocks(9, 2);
    Blocks(15, 3);
    WriteLine();
    FarewellLine(15, "");

    DelayMs(300);
    SetTextColour(7);
    ExitProgram(0);
}

}  // namespace game
