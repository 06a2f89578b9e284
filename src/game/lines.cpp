// Five in a row: the full-board scan, the struck line, the pulsing prompt and the point.
#include "game/lines.h"

#include "game/texts.h"
#include "runtime/runtime.h"
#include "screen/framebuffer.h"
#include "screen/palette.h"
#include "text/small_font.h"

namespace game {

namespace {

constexpr std::uint8_t kLineColour = 200;

struct Step {
    int dc, dr;
};
constexpr Step kSteps[4] = {{0, -1}, {1, 0}, {1, -1}, {-1, -1}};
constexpr LineDirection kScanOrder[4] = {LineDirection::Up, LineDirection::Right, LineDirection::UpRight,
                                         LineDirection::UpLeft};

bool OnBoard(int c, int r) { return c >= 1 && c <= kBoardColumns && r >= 1 && r <= kBoardRows; }

std::int16_t MarkCentreX(int c) { return static_cast<std::int16_t>(CellX[c] + 3); }
std::int16_t MarkCentreY(int r) { return static_cast<std::int16_t>(CellY[r] + 3); }

}  // namespace

bool LineAt(PlayerId player, int c, int r, LineDirection direction) {
    // Cells are addressed by column and row, never by storage index, so a line cannot run from the
    // end of one column into the next.
    const Step s = kSteps[static_cast<int>(direction)];
    for (int k = 0; k < 5; ++k) {
        const int ck = c + k * s.dc, rk = r + k * s.dr;
        if (!OnBoard(ck, rk) || CellAt(ck, rk) != player) return false;
    }
    return true;
}

void ScanForLines() {
    for (int r = 1; r <= kBoardRows; ++r) {
        for (int c = 1; c <= kBoardColumns; ++c) {
            if (CellAt(c, r) == 0) continue;
            for (PlayerId player = 1; player <= 2; ++player) {
                for (LineDirection direction : kScanOrder) {
                    if (LineAt(player, c, r, direction)) {
                        AnnounceWin(player, c, r, direction);
                        return;
                    }
                }
            }
        }
    }
}

void PulseUntilKey() {
    std::uint8_t level = 63;
    bool rising = false;
    do {
        SetDacEntry(kLineColour, level, level, level);
        level = rising ? static_cast<std::uint8_t>(level + 1) : static_cast<std::uint8_t>(level - 1);
        if (level == 63) rising = false;
        if (level == 40) rising = true;
        WaitRetrace();
    } while (!KeyWaiting());
}

void AnnounceWin(PlayerId player, int c, int r, LineDirection direction) {
    // Keys typed before the line was completed must not end the pulse.
    FlushKeys();

    const Step s = kSteps[static_cast<int>(direction)];
    const int c4 = c + 4 * s.dc, r4 = r + 4 * s.dr;
    DrawLine(MarkCentreX(c), MarkCentreY(r), MarkCentreX(c4), MarkCentreY(r4), kLineColour);

    SetSmallPen(140, 192);
    SetSmallColour(kLineColour);
    DrawSmallText(MakeText(Text(TextId::PressEnter)));

    // The key that ends the pulse stays waiting; the results screen discards it.
    CurrentPhase = Phase::WinPrompt;
    PulseUntilKey();
    CurrentPhase = Phase::Busy;
    FadeOut(8);

    GameOver = 1;
    Match.winner = player;
    Match.score[player] = static_cast<std::int16_t>(Match.score[player] + 1);
}

}  // namespace game
