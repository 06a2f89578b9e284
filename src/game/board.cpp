// The board: cells, grid, marks, the save-under cursor and the Enter action.
#include "game/board.h"

#include "game/lines.h"
#include "game/marks.h"
#include "runtime/runtime.h"
#include "screen/framebuffer.h"
#include "text/medium_font.h"

namespace game {

namespace {

// Draws the playing field straight into the framebuffer and applies a move to the shared game
// state. The cursor is an overlay that keeps the pixels it covers, so RunKeyLoop hides it before
// PlaceMark draws; restoring it afterwards would put old pixels over the new mark.
constexpr std::uint8_t kGridColour = 25;
constexpr std::uint8_t kBackgroundColour = 250;
constexpr std::uint8_t kIndicatorColour = 15;
// SetUpGame draws the first number with the same pen position and colour as literals, so the two
// places must change together.
constexpr std::int16_t kIndicatorX = 45;
constexpr std::int16_t kIndicatorY = 8;

// The 13 pixels under the cursor: the vertical stroke top to bottom, then the horizontal one without its centre.
std::uint8_t CursorSaveUnder[13];

struct Offset {
    std::int8_t dx, dy;
};
constexpr Offset kCursorPixels[13] = {
    {3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {0, 3}, {1, 3}, {2, 3}, {4, 3}, {5, 3}, {6, 3},
};

std::int16_t At(std::int16_t base, int delta) { return static_cast<std::int16_t>(base + delta); }

}  // namespace

void DrawGrid() {
    for (std::int16_t y = 20; y <= 190; y += 10) DrawLine(10, y, 310, y, kGridColour);
    for (std::int16_t x = 10; x <= 310; x += 10) DrawLine(x, 20, x, 190, kGridColour);
}

void DrawMark(std::int16_t x, std::int16_t y, std::uint8_t colour, std::uint8_t kind) {
    const std::uint8_t* bitmap = UpperCase(kind) == 'O' ? NoughtBitmap : CrossBitmap;
    // k runs row by row through the 7 x 7 bitmap: k = 10 is column 3 of row 1, drawn at (x + 3, y
    // + 1).
    for (int k = 0; k < 49; ++k) {
        if (bitmap[k] == 1) PutPixel(At(x, k % 7), At(y, k / 7), colour);
    }
}

// There is one save buffer, so each show needs a hide before the next; a second show would save
// the cursor's own pixels. Hiding ignores colour.
void DrawCursor(std::int16_t x, std::int16_t y, std::uint8_t colour, bool visible) {
    if (visible) {
        for (int i = 0; i < 13; ++i)
            CursorSaveUnder[i] = GetPixel(At(x, kCursorPixels[i].dx), At(y, kCursorPixels[i].dy));
        for (int i = 0; i < 13; ++i) PutPixel(At(x, kCursorPixels[i].dx), At(y, kCursorPixels[i].dy), colour);
    } else {
        for (int i = 0; i < 13; ++i)
            PutPixel(At(x, kCursorPixels[i].dx), At(y, kCursorPixels[i].dy), CursorSaveUnder[i]);
    }
}

void PlaceMark() {
    CellState& cell = CellAt(CursorCol, CursorRow);
    if (cell == 0) {
        const std::int16_t x = static_cast<std::int16_t>(CellX[CursorCol]);
        const std::int16_t y = static_cast<std::int16_t>(CellY[CursorRow]);
        if (CurrentPlayer == 1) {
            DrawMark(x, y, 12, 'x');
        } else if (CurrentPlayer == 2) {
            DrawMark(x, y, 2, 'o');
        }
        // cell refers into the board, so this records the move; it must come before the turn
        // passes, or the opponent would own the mark.
        cell = CurrentPlayer;
        CurrentPlayer = CurrentPlayer == 1 ? 2 : 1;

        // Two solid boxes in the background colour wipe the old number before the new one is drawn.
        SetMediumPen(kIndicatorX, kIndicatorY);
        SetMediumColour(kBackgroundColour);
        DrawMediumText(MakeText("__"));
        SetMediumColour(kIndicatorColour);
        PlayerText = IntToText(CurrentPlayer, 0);
        SetMediumPen(kIndicatorX, kIndicatorY);
        DrawMediumText(PlayerText);
    }
    // Runs even when the cell was taken and the turn stayed. On a win it returns only after the
    // prompt and fade, with GameOver set.
    ScanForLines();
}

}  // namespace game
