// The web build: the page has loaded the module; the main sequence runs the whole program.
#include <emscripten/emscripten.h>

#include "computer/computer.h"
#include "game/lines.h"
#include "game/match.h"
#include "game/state.h"
#include "game/texts.h"
#include "platform/vga.h"
#include "platform/web/web_internal.h"
#include "pointer/pointer.h"

// The page's choice of opponent, at the start and whenever it changes: side 0 none, 1 or 2 that player,
// 3 both; level 1 to 4.
extern "C" EMSCRIPTEN_KEEPALIVE void vv_set_computer(int side, int level) {
    if (web::Replaying()) return;  // a replay's moves are its script's alone
    computer::Options options;
    constexpr computer::Side kSides[] = {computer::Side::None, computer::Side::Player1, computer::Side::Player2,
                                         computer::Side::Both};
    options.side = side >= 0 && side <= 3 ? kSides[side] : computer::Side::None;
    options.level = level >= 1 && level <= engine::kHighestLevel ? level : 2;
    computer::Start(options);
}

// The page's choice of language, at the start and whenever it changes: 0 Finnish, 1 English. The texts
// drawn from then on and the question's keys follow it.
extern "C" EMSCRIPTEN_KEEPALIVE void vv_set_language(int english) {
    game::SetLanguage(english != 0 ? game::Language::English : game::Language::Finnish);
}

// A tap of a finger on the picture, at a pixel of it (a click comes through vv_click).
extern "C" EMSCRIPTEN_KEEPALIVE void vv_tap(int x, int y) {
    if (web::Replaying()) return;  // a replay's keys are its script's alone
    if (x >= 0 && x < pc::kScreenWidth && y >= 0 && y < pc::kScreenHeight) pointer::Tap(x, y);
}

// Whether the title waits for a key (its fade-in done and the keys typed meanwhile dropped): the page says so.
extern "C" EMSCRIPTEN_KEEPALIVE int vv_title_waits() { return game::CurrentPhase == game::Phase::Title ? 1 : 0; }

// What a sighted player sees of the game, from its state, for the page's screen-reader announcements:
// the screen waiting for keys (0 busy, 1 the title, 2 the board, 3 "Paina ENTER", 4 the question), the
// mover, the cursor's column and row, the last game's winner (0 for a draw) and the two scores; a line of five
// on the board as its player, its first cell's column and row, and its direction (1 up, 2 right, 3 up and
// right, 4 up and left; all 0 for none); then the 510 cells column by column (0 empty, 1 player 1's cross,
// 2 player 2's nought), one number each.
extern "C" EMSCRIPTEN_KEEPALIVE const std::int32_t* vv_game_view() {
    constexpr int kCells = game::kBoardColumns * game::kBoardRows;
    constexpr int kHead = 11;
    static std::int32_t view[kHead + kCells];
    view[0] = static_cast<std::int32_t>(game::CurrentPhase);
    view[1] = game::CurrentPlayer;
    view[2] = game::CursorCol;
    view[3] = game::CursorRow;
    view[4] = game::Match.winner;
    view[5] = game::Match.score[1];
    view[6] = game::Match.score[2];
    view[7] = view[8] = view[9] = view[10] = 0;
    constexpr game::LineDirection kDirections[] = {game::LineDirection::Up, game::LineDirection::Right,
                                                   game::LineDirection::UpRight, game::LineDirection::UpLeft};
    for (int c = 1; c <= game::kBoardColumns && view[7] == 0; ++c) {
        for (int r = 1; r <= game::kBoardRows && view[7] == 0; ++r) {
            const game::PlayerId player = game::CellAt(c, r);
            for (int d = 0; player != 0 && d < 4; ++d) {
                if (!game::LineAt(player, c, r, kDirections[d])) continue;
                view[7] = player;
                view[8] = c;
                view[9] = r;
                view[10] = d + 1;
                break;
            }
        }
    }
    for (int i = 0; i < kCells; ++i) view[kHead + i] = game::Board[i];
    return view;
}

int main() {
    web::StartRetraceClock();
    pointer::Start();
    game::MainSequence();
}
