// The main sequence: start-up, the title, game after game with running scores, and the shutdown.
#include "game/match.h"

#include "game/board.h"
#include "game/screens.h"
#include "game/state.h"
#include "game/texts.h"
#include "runtime/runtime.h"
#include "screen/framebuffer.h"
#include "screen/palette.h"
#include "text/large_font.h"
#include "text/medium_font.h"
#include "text/small_font.h"

namespace game {

namespace {

// The board screen's labels: a pen of (-1, -1) continues where the previous text ended.
struct Label {
    std::int16_t x, y;
    std::uint8_t colour;
    enum { Fixed, Score1, Score2 } kind;
    TextId text;  // of a Fixed label
};

// Spaces draw nothing in the small font, so the gap before "2: " is a text of its own in the score's colour.
// clang-format off
constexpr Label kLabels[] = {
    {9, 9, 24, Label::Fixed, TextId::PlayerLabel},
    {10, 10, 29, Label::Fixed, TextId::PlayerLabel},
    {229, 9, 24, Label::Fixed, TextId::ScoreLabel},
    {230, 10, 29, Label::Fixed, TextId::ScoreLabel},
    {-1, -1, 12, Label::Fixed, TextId::ScoreOne},
    {-1, -1, 12, Label::Score1, TextId::Count},
    {-1, -1, 2, Label::Fixed, TextId::ScoreGap},
    {-1, -1, 2, Label::Fixed, TextId::ScoreTwo},
    {-1, -1, 2, Label::Score2, TextId::Count},
    {119, 9, 24, Label::Fixed, TextId::Name},
    {120, 10, 255, Label::Fixed, TextId::Name},
    {5, 192, 26, Label::Fixed, TextId::ArrowsHelp},
    {230, 192, 26, Label::Fixed, TextId::EnterHelp},
};
// clang-format on

void DrawLabels() {
    for (const Label& label : kLabels) {
        if (label.x >= 0) SetSmallPen(label.x, label.y);
        SetSmallColour(label.colour);
        // clang-format off
        switch (label.kind) {
            case Label::Fixed: DrawSmallText(MakeText(Text(label.text))); break;
            case Label::Score1: DrawSmallText(Score1Text); break;
            case Label::Score2: DrawSmallText(Score2Text); break;
        }
        // clang-format on
    }
}

// The cursor wraps within its row or column, never into the next one.
void WrapCursor() {
    if (CursorCol > kBoardColumns) CursorCol = 1;
    if (CursorCol == 0) CursorCol = kBoardColumns;
    if (CursorRow > kBoardRows) CursorRow = 1;
    if (CursorRow == 0) CursorRow = kBoardRows;
}

void StartUp() {
    FadeOut(5);  // the text screen the program was started from
    SetVideoMode(0x13);
    SaveStartPalette();
    SeedRandom();
    PrepareRamp();
    SaveFadeTarget();
    BlackOutPalette();
    ShowTitle();
}

}  // namespace

void SetUpGame() {
    PrepareScreen();
    SetDacEntry(255, 63, 5, 63);
    SaveFadeTarget();
    BlackOutPalette();
    FillScreen(250);

    SetLargePen(40, 85);
    SetLargeColour(251);
    DrawLargeText(MakeText(Text(TextId::Watermark)));

    CursorCol = 15;
    CursorRow = 9;
    do {
        CurrentPlayer = static_cast<PlayerId>(RandomBelow(3));
    } while (CurrentPlayer != 1 && CurrentPlayer != 2);

    DrawGrid();

    PlayerText = IntToText(CurrentPlayer, 0);
    Score1Text = IntToText(Match.score[1], 0);
    Score2Text = IntToText(Match.score[2], 0);
    DrawLabels();

    SetMediumColour(15);
    SetMediumPen(45, 8);
    DrawMediumText(PlayerText);

    FadeIn();
}

void RunKeyLoop() {
    do {
        CurrentPhase = Phase::Move;
        const std::int16_t x = static_cast<std::int16_t>(CellX[CursorCol]);
        const std::int16_t y = static_cast<std::int16_t>(CellY[CursorRow]);
        DrawCursor(x, y, 15, true);
        LastKey = ReadKeyCode();
        DrawCursor(x, y, 15, false);

        // Each code acts by itself: an arrow's leading 0 does nothing, its scan code moves the cursor,
        // and the letters with the same codes ("H", "K", "M", "P") move it too.
        // clang-format off
        switch (LastKey) {
            case kScanUp: --CursorRow; break;
            case kScanDown: ++CursorRow; break;
            case kScanLeft: --CursorCol; break;
            case kScanRight: ++CursorCol; break;
            case kKeyEnter: PlaceMark(); break;
            case kKeyEsc:
                Match.winner = 0;
                FadeOut(8);
                break;
            default: break;
        }
        // clang-format on
        WrapCursor();
    } while (GameOver != 1 && LastKey != kKeyEsc);
    CurrentPhase = Phase::Busy;
}

void MainSequence() {
    StartUp();
    for (;;) {
        SetUpGame();
        RunKeyLoop();

        ShowResults();
        FadeOut(5);
        FillBytes(Board, sizeof Board, 0);
        FlushKeys();
        GameOver = 0;
        if (EndsMatch(LastKey)) break;
    }
    SetVideoMode(0x03);
    ShowFarewell();
}

}  // namespace game
